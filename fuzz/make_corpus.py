#!/usr/bin/env python3
"""Writes the seed corpus under fuzz/corpus/<target>/: a few valid inputs per target and the
reproducers of faults found earlier (locales that crashed ICU, a 106,000-character name, invalid
UTF-8 pairs, a title ending in a prepended-concatenation mark). Run it again after changing it;
the files it writes are checked in."""
import json
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"
LONG_NAME = "Velmora Support " * 6625  # 106,000 characters
BAD_LOCALES = ["simplifiedchinese", "/zoneinfo/en"]
NUL = b"\0"


def text(value):
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode()
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()


def seeds(target, named):
    directory = ROOT / target
    shutil.rmtree(directory, ignore_errors=True)
    directory.mkdir(parents=True)
    for name, value in named.items():
        (directory / name).write_bytes(text(value))


def joined(*parts):
    return NUL.join(text(p) for p in parts)


appearance = {
    "mode": "light",
    "tokens": {"fontFamily": "Noto Sans", "borderWidth": "1px",
               "light": {"surface": "#ffffff", "text": "#101828", "accent": "#275cf6"}},
    "layout": {"panelWidth": 380},
}

seeds("bridge_options", {
    "wrapped": {"widget": {"locale": "de", "view": "messages", "reduceMotion": True}},
    "flat": {"locale": "en", "title": "Help", "subtitle": "We reply fast",
             "hostActionIds": ["open-orders"], "context": {"plan": "pro", "seats": 3}},
    "appearance": {"appearance": {"mode": "dark", "tokens": {"fontFamily": "Noto Sans"}},
                   "platform": {"presentation": {"style": "push"}}},
    "article": {"view": "help", "articleId": "returns"},
    "long-title": {"title": LONG_NAME},
    **{f"locale-{i}": {"widget": {"locale": locale}} for i, locale in enumerate(BAD_LOCALES)},
})

seeds("bridge_design_document", {
    "service-appearance": joined(appearance, {"locale": "de"}),
    "empty": joined({}, {}),
    "overrides": joined(appearance, {"appearance": {"mode": "dark"}, "title": "Support"}),
    "long-title": joined(appearance, {"title": LONG_NAME, "subtitle": LONG_NAME[:5000]}),
    "document": joined({"schemaVersion": 2, "locale": "en", "appearance": appearance}, {}),
    **{f"locale-{i}": joined(appearance, {"locale": locale}) for i, locale in enumerate(BAD_LOCALES)},
    **{f"document-locale-{i}": joined({"schemaVersion": 2, "locale": locale}, {})
       for i, locale in enumerate(BAD_LOCALES)},
})

form = {"requestId": "r1", "name": "Return", "submitLabel": "Send", "status": "pending",
        "fields": [
            {"id": "order", "name": "Order number", "type": "text", "required": True,
             "value": "1001"},
            {"id": "count", "name": "Count", "type": "number", "required": False, "value": 2.0},
            {"id": "when", "name": "Date", "type": "date", "required": False},
            {"id": "why", "name": "Reasons", "type": "multi_select", "required": True,
             "options": ["Too big", "Too small", "Broken"],
             "conditions": [{"field": "order", "equals": "1001"}]},
            {"id": "ok", "name": "Agree", "type": "boolean", "required": False, "value": True},
        ]}
seeds("conversation_form", {
    "form": form,
    "submitted": {**form, "status": "submitted", "fields": form["fields"][:1]},
    "long-name": {**form, "name": LONG_NAME},
    "null-value": {**form, "fields": [{"id": "a", "name": "A", "type": "text",
                                       "required": False, "value": None}]},
})

availability = {"month": "2024-02", "startDate": "2024-02-01", "endDate": "2024-02-29",
                "earliestDate": "2024-02-01", "availableDates": ["2024-02-12", "2024-02-29"],
                "timeZone": "Europe/Kyiv", "procedureRevision": 4, "bindingSetRevision": 7}
card = {"procedureId": "book-visit", "procedureRevision": 4, "runId": "wr_1",
        "runUpdatedAt": "2024-02-01T10:00:00Z", "locale": "de", "phase": "collecting",
        "titleKey": "procedure.action.confirm", "promptKey": "status.working",
        "stepId": "date", "parameterId": "visitDate", "parameterType": "date",
        "calendarMode": True, "calendarAvailabilityLoaded": True,
        "dateAvailability": availability}
choice = {"procedureId": "return-order", "runId": "wr_2", "locale": "en", "phase": "collecting",
          "localizedTitle": "Which order?", "choiceMode": "single",
          "choices": [{"value": "o1", "label": "#1001"}, {"value": "", "label": "None"}],
          "summary": {"store": "Main"},
          "confirmationDetails": [{"labelKey": "order", "localizedLabel": "Order", "value": "o1",
                                   "presentation": {"kind": "record_detail",
                                                    "completeness": "complete",
                                                    "records": [{"id": "o1", "title": "#1001",
                                                                 "fields": [{"id": "t",
                                                                             "label": "Total",
                                                                             "value": "9.50 EUR",
                                                                             "state": "available",
                                                                             "format": "money"}]}]}}]}
seeds("procedure_card", {
    "calendar": card,
    "choice": choice,
    "quick-actions": [{"procedureId": "book-visit", "localizedTitle": "Book a visit"},
                      {"procedureId": "p", "titleKey": "status.working"}],
    "checkout": {"procedureId": "pay", "runId": "wr_3", "commerceProvider": "shopify",
                 "hostedCheckoutUrl": "https://shop.example.com/c/1", "quoteTotal": "9.50"},
    "long-title": {**choice, "localizedTitle": LONG_NAME},
    **{f"locale-{i}": {**card, "locale": locale} for i, locale in enumerate(BAD_LOCALES)},
})

order = {"reference": "o1", "displayNumber": "#1001", "createdAt": "2024-03-05T10:15:00Z",
         "total": {"amount": "19.90", "currencyCode": "EUR"},
         "financialStatus": "paid", "fulfillmentStatus": "fulfilled"}
detail = {"kind": "order_detail",
          "detail": {"storeDisplayName": "Main store", "order": order,
                     "lineItemsAvailability": "complete",
                     "lineItems": [{"reference": "li1", "title": "Shoes", "quantity": 2,
                                    "totalPrice": {"amount": "19.90", "currencyCode": "EUR"}}],
                     "trackingAvailability": "complete",
                     "tracking": [{"carrier": "DHL", "trackingNumber": "123"}]}}
seeds("commerce_result", {
    "detail": joined(detail, "de", "Europe/Berlin"),
    "collection": joined({"kind": "order_collection",
                          "collection": {"storeDisplayName": "Main", "orders": [order]}}, "en"),
    "stores": joined({"kind": "order_store_selection",
                      "stores": [{"reference": "s1", "displayName": "Main"}]}, "uk"),
    "long-name": joined({"kind": "order_store_selection",
                         "stores": [{"reference": "s1", "displayName": LONG_NAME}]}),
    **{f"locale-{i}": joined(detail, locale, "Europe/Berlin") for i, locale in enumerate(BAD_LOCALES)},
    "zone": joined(detail, "en", "/zoneinfo/en"),
})

identity = "\x1f".join(["https://support.example.com", "fuzz-integration", "account-a", "en"])
draft = {"text": "Where is my order?", "attachments": [], "operation": "sessionStart"}
pending = {"text": "Hello", "idempotencyKey": "k1", "startedAt": "2026-01-02T03:04:05Z",
           "attachments": [{"id": "att-1", "fileName": "label.pdf", "mimeType": "application/pdf",
                            "kind": "file", "data": "//4="}],
           "operation": "message", "targetSessionId": "s1"}
seeds("draft_store", {
    "file": {identity: draft, "other": pending},
    "pending": {identity: pending},
    "one-draft": draft,
    "long-text": {identity: {**draft, "text": LONG_NAME}},
    "invalid-utf8": b'{"' + identity.encode() + b'":{"text":"\xc3\x28","attachments":[],"operation":"message"}}',
})

entry = {"id": "m1", "accountScope": "account-a", "sessionId": "s1", "requestBody": "+/8Aww==",
         "input": {"text": "Hi"}, "createdAt": "2026-01-02T03:04:05Z", "attempts": 0}
start = {"accountScope": "account-a", "idempotencyKey": "k1", "requestBody": "",
         "input": {"message": "Hello"}, "createdAt": "2026-01-02T03:04:05Z"}
attachment_send = {"accountScope": "account-a", "sessionId": "s1", "messageId": "msg-1",
                   "attachments": [{"id": "att-1", "fileName": "label.pdf",
                                    "mimeType": "application/pdf", "kind": "file",
                                    "data": "//4="}],
                   "uploads": [{"clientId": "att-1",
                                "intent": {"clientId": "att-1", "attachmentId": "srv-1",
                                           "uploadUrl": "https://uploads.example.com/u/1",
                                           "uploadToken": "tok",
                                           "expiresAt": "2026-01-02T03:04:05Z"},
                                "uploaded": True}],
                   "createdAt": "2026-01-02T03:04:05Z"}
operation = {"accountScope": "account-a", "kind": "sessionStart", "idempotencyKey": "k1",
             "requestBody": "+/8Aww==", "sessionInput": {"message": "Hello"},
             "messageInput": {"text": "Hi"}, "attachments": [], "sessionId": "s1",
             "messageId": "msg-1", "createdAt": "2026-01-02T03:04:05Z"}
# The store target's input: the store (0 outbox, 1 sessions, 2 pending starts, 3 pending
# attachments, 4 pending operations), what happens in the folder, and the file.
STORES = {0: ("outbox", [entry, {**entry, "id": "m2", "attempts": 3}]),
          1: ("sessions", {"account-a": {"sessionId": "s1", "conversationId": "c1",
                                         "sessionToken": "t1"}}),
          2: ("pending-starts", {"account-a": start}),
          3: ("pending-attachments", {"account-a": attachment_send}),
          4: ("pending-operations", {"account-a": operation})}


def store_input(store, setup, body):
    return bytes([store, setup]) + text(body)


seeds("json_file_stores", {
    **{stem: store_input(store, 0, body) for store, (stem, body) in STORES.items()},
    "long-name": store_input(1, 0, {"account-a": {"sessionId": LONG_NAME, "sessionToken": "t"}}),
})

seeds("help_search", {
    "plain": joined("return", "Returns and refunds", "How to send an order back"),
    "accents": joined("CAFÉ", "Cafe\u0301 hours", "Open daily"),
    "prepended-mark": joined("Returns\u0600", "Returns\u0600", "How to send an order back"),
    "prepended-mark-alone": joined("\u0600", "\u06dd", "body"),
    "combining-body": joined("\u0301x", "Title", "\u0301x"),
    "invalid-pair": joined(b"\xff", b"\xfe", b"\xc3\x28"),
    "invalid-pair-2": joined(b"\xed\xa0\x80", b"\xed\xbf\xbf", b"a\x80b"),
    "long-title": joined("support", LONG_NAME, "body"),
})

def utf16(first_byte, value):
    return bytes([first_byte]) + value.encode("utf-16-le", "surrogatepass")


seeds("text_bounds", {
    "plain": utf16(40, "When are you open?"),
    "family-and-flags": utf16(3, "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1FA\U0001F1E6 ok"),
    "joined-chain": utf16(10, "\u2764\u200D" * 60 + " after"),
    "marks": utf16(5, "a" + "\u0301" * 200 + "b"),
    "colour-run": utf16(0, "".join(chr(0x1F980 + i % 0x50) for i in range(300))),
    "lone-surrogates": bytes([7]) + b"\x3d\xd8a\x00\x00\xde\x3d\xd8\x00\xde",
    "controls-and-escapes": utf16(7, "\x1b[1;31mred\x1b[0m\x00\x07\r\n\t\x1b]0;owned\x07\x9b2J"
                                     "\x85end\x7f"),
    "directional-formatting": utf16(5, "Open \u202eevil\u202c \u202b\u05e9\u05dc\u05d5\u05dd "
                                       "\u2067#1001\u2069 \u202d\u2066a\u202ab\u2069\u202c\u2068x"),
})

seeds("date_time", {
    "utc": "2026-01-02T03:04:05Z",
    "offset": "2024-02-29T23:59:59+14:00",
    "fraction": "2026-01-02T03:04:05.123456789Z",
    "long-fraction": "1970-01-01T00:00:00." + "9" * 40 + "-23:59",
    "edge-late": "2262-04-11T23:47:16.854775807Z",
    "edge-early": "1677-09-21T00:12:43.145224192Z",
    "non-ascii-digits": "\u0662\u0660\u0662\u0664-01-01T00:00:00Z",
    "invalid-utf8": b"2026-01-02T03:04:05\xffZ",
})

seeds("json_round_trip", {
    "object": {"a": [1, 2.5, -0.0, 1e300, "x/y", None, True], "b": {"c": "\u0000\u001f"}},
    "numbers": "[9007199254740993,18446744073709551615,-9223372036854775808,1e-320,0.1]",
    "duplicate-keys": '{"a":1,"a":2}',
    "escapes": '"\\ud83d\\ude00 \\u00e9 \\/"',
    "deep": "[" * 500 + "]" * 500,
    "invalid-utf8": b'["\xc3\x28","\xff"]',
    "lone-surrogate": '["\\ud800"]',
    "long-string": {"name": LONG_NAME},
})

message = {"id": "m_1", "conversationId": "c_1", "direction": "inbound", "authorKind": "ai",
           "bodyText": "Hello", "sentAt": "2026-01-01T00:00:00Z", "deliveryStatus": "sent"}


def conversation(*messages):
    head = b'{"ok":true,"sessionId":"s_1","conversationId":"c_1","support":{"state":"ai"},"messages":['
    return head + b",".join(text(m) for m in messages) + b"]}"


seeds("conversation_read", {
    "plain": conversation(message, dict(message, id="m_2", bodyMarkdown="*hi*",
                                        attachments=[{"id": "a", "sizeBytes": 3}])),
    "bad-text": conversation(message, text(message).replace(b"Hello", b"caf\xc3(\ud800")),
    "numeric-id": conversation(dict(message, id=7), message),
    "unread-member": conversation(dict(message, trace="[" * 600 + "]" * 600), b'{"x":1e400}'),
    "escaped-key": conversation(b'{"bod\\u0079Text":"k","id":"m","conversationId":"c",'
                                b'"direction":"d","sentAt":"s","deliveryStatus":"d"}'),
    "duplicate-messages": b'{"sessionId":"s","conversationId":"c","messages":[1],"messages":[]}',
    "envelope-fault": b'{"sessionId":"\xff","conversationId":"c","messages":[]}',
    "truncated": conversation(message)[:-3],
    "foreign-messages": conversation(message, dict(message, id="m_2", conversationId="c_2"),
                                     dict(message, id="m_3", sessionId="s_2"),
                                     dict(message, id="m_4", sessionId="s_1")),
})

upload_operation = {"operation": "upload-attachment", "fileUri": "file://~/photo.png",
                    "mimeType": "image/png",
                    "intent": {"clientId": "c1", "attachmentId": "a_1",
                               "uploadUrl": "https://support.example.com/api/widget/v1/uploads/u1"
                                            "?integration=fuzz-integration",
                               "uploadToken": "tok", "expiresAt": "2030-01-01T00:00:00Z"}}
seeds("operation_dispatcher", {
    "order-detail": joined({"operation": "order-detail", "orderRef": "1001"},
                           {"kind": "order_detail", "detail": {"order": order}}),
    "list-orders": joined({"operation": "list-orders", "query": {"store": "s1"}},
                          {"kind": "order_collection", "collection": {"orders": [order]}}),
    "submit-form": joined({"operation": "submit-form", "requestId": "r1",
                           "values": {"order": "1001", "count": 2}},
                          {"ok": True, "requestId": "r1", "status": "submitted"}),
    "procedure": joined({"operation": "procedure-action",
                         "input": {"action": "start", "value": "v",
                                   "idempotencyKey": "procedure-key-0123456789",
                                   "procedureId": "p"}},
                        {"ok": True, "sessionId": "sess_fuzz"}),
    "proposal": joined({"operation": "create-commerce-proposal",
                        "idempotencyKey": "proposal-key-0123456789",
                        "input": {"actionId": "shopify_order_cancel",
                                  "selection": {"storeReference": "s", "orderReference": "o",
                                                "lineItems": [{"lineItemReference": "li",
                                                               "quantity": 2}]}}},
                       {"proposalId": "p1", "status": "pending"}),
    "client-tool": joined({"operation": "client-tool-status", "callId": "ctc_1"},
                          {"ok": True, "callId": "ctc_1", "status": "ready",
                           "continuation": "operator-review"}),
    "intents": joined({"operation": "attachment-intents", "messageId": "msg-1",
                       "attachments": [{"clientId": "c1", "fileName": "photo.png",
                                        "mimeType": "image/png", "sizeBytes": 300,
                                        "kind": "image"}]},
                      {"ok": True, "intents": [{"clientId": "c1", "attachmentId": "a_1", "uploadUrl": "u",
                                    "uploadToken": "t", "expiresAt": "2030-01-01T00:00:00Z"}]}),
    # The run's home holds one small picture; the PUT goes to the service's signed address.
    "upload": joined(upload_operation, {"ok": True, "attachmentId": "a_1"}),
    "upload-refused": joined(upload_operation, {"ok": False, "error": {"code": "rate_limited"}},
                             "503"),
    "upload-other-attachment": joined(upload_operation, {"ok": True, "attachmentId": "a_2"}),
    "outside-home": joined({"operation": "upload-attachment", "fileUri": "file:///etc/passwd",
                            "mimeType": "text/plain",
                            "intent": {"clientId": "c1", "attachmentId": "a_1", "uploadUrl": "u",
                                       "uploadToken": "t", "expiresAt": "2030-01-01T00:00:00Z"}},
                           "{}"),
    "long-name": joined({"operation": "order-detail", "orderRef": "1001"},
                        {"kind": "order_collection",
                         "collection": {"storeDisplayName": LONG_NAME, "orders": []}}),
    "invalid-utf8": joined(b'{"operation":"order-detail","orderRef":"\xc3\x28"}', b"\xff"),
})

# Every dispatcher operation, each answered as the service does, and error envelopes.
seeds_more = {
    "proposal-status": joined({"operation": "commerce-proposal", "proposalId": "p1"},
                              {"ok": True, "state": "awaiting_confirmation", "proposalId": "p1"}),
    "confirm-proposal": joined({"operation": "confirm-commerce-proposal", "proposalId": "p1",
                                "input": {"confirmed": True},
                                "idempotencyKey": "confirm-key-0123456789"},
                               {"ok": True, "state": "confirmed", "proposalId": "p1"}),
    "request-client-tool": joined({"operation": "request-client-tool",
                                   "input": {"toolName": "lookup", "basisMessageId": "m_1",
                                               "input": {"order": "1001"}}},
                                  {"ok": True, "callId": "ctc_1", "status": "requested",
                                   "continuation": "operator-review", "toolName": "lookup",
                                   "input": {"order": "1001"}}),
    "complete-client-tool": joined({"operation": "complete-client-tool",
                                    "input": {"callId": "ctc_1", "output": {"found": True}}},
                                   {"ok": True, "callId": "ctc_1", "status": "completed"}),
    "error-envelope": joined({"operation": "order-detail", "orderRef": "1001"},
                             {"ok": False, "error": {"code": "rate_limited",
                                                     "retryAfterSeconds": 30}}, "429"),
    "error-unknown-code": joined({"operation": "submit-form", "requestId": "r1", "values": {}},
                                 {"ok": False, "error": {"code": "something_new"}}, "400"),
    "error-shapeless": joined({"operation": "list-orders", "query": {}}, "<html>busy</html>",
                              "503"),
    "error-bad-member": joined({"operation": "confirm-commerce-proposal", "proposalId": "p1",
                                "input": {"confirmed": True}, "idempotencyKey": "confirm-key-0123456789"},
                               {"ok": False, "error": {"code": 7, "retryAfterSeconds": "x"}},
                               "409"),
    "not-ok-200": joined({"operation": "commerce-proposal", "proposalId": "p1"},
                         {"ok": False, "error": {"code": "session_expired"}}),
}
for name, value in seeds_more.items():
    (ROOT / "operation_dispatcher" / name).write_bytes(value)


def answer(operation, status, body, retry_after=None, address=None, failure=None):
    """An input of service_answers: the request, the status (or a failure of the transport, 0
    to 2), the body, a Retry-After and the address a download asks for."""
    value = status - 100 if failure is None else 0xfff0 + failure
    head = bytes([operation, value >> 8, value & 0xff])
    tail = b""
    if retry_after is not None or address is not None:
        tail += NUL + (text(retry_after) if retry_after is not None else b"")
    if address is not None:
        tail += NUL + text(address)
    return head + text(body) + tail


session = {"ok": True, "sessionId": "s_1", "conversationId": "c_1",
           "sessionToken": "token_0123456789abcdef", "messageId": "m_1"}
accepted = {"ok": True, "sessionId": "sess_fuzz", "conversationId": "conv_fuzz",
            "messageId": "m_2", "status": "accepted"}
intents = {"ok": True, "intents": [{"clientId": "c1", "attachmentId": "a_1",
                                    "uploadUrl": "https://support.example.com/api/widget/v1/"
                                                 "uploads/u1?integration=fuzz-integration",
                                    "uploadToken": "tok", "expiresAt": "2030-01-01T00:00:00Z"}]}
configuration = {"ok": True, "config": {
    "appearance": appearance, "workspacePublicName": "Velmora Local",
    "theme": {"colorMode": "system"}, "aiMode": "automatic-allowed",
    "channels": ["website-widget", "live-chat"], "navigation": {"messages": True, "help": True},
    "availability": {"mode": "business-hours", "timezone": "UTC",
                     "businessHours": [{"weekday": 1, "startMinute": 540, "endMinute": 1020}],
                     "holidays": [], "showAgentAvailability": True,
                     "snapshot": {"state": "ai-online", "withinBusinessHours": True,
                                  "humanAvailable": False, "aiAvailable": True,
                                  "expectedReplyMinutes": 5,
                                  "expectedReplySource": "recent-performance",
                                  "calculatedAt": "2026-01-01T09:00:00Z"},
                     "messageKeys": {key: key for key in [
                         "teamOnline", "aiOnline", "busy", "offline", "replyTeam", "replyAi",
                         "replyBusy", "replyOffline", "replyTeamSla", "replyAiSla",
                         "replyBusySla", "replyOfflineSla", "replyUnknown"]}},
    "voice": {"enabled": False, "defaultSpeechLanguage": "en-US",
              "allowedSpeechLanguages": ["en-US"]}}}
content = {"ok": True, "locale": "en", "messages": {
    "help.faq.title": "Questions", "help.workflows.title": "Guides", "help.contact": "Contact",
    "help.escalate": "Talk to a person", "faq.hours.title": "When are you open?",
    "faq.hours.body": "Daily.", "workflow.track.title": "Track",
    "workflow.track.prompt": "Has it shipped?", "workflow.track.shipped": "Yes",
    "workflow.track.shippedAnswer": "It is on its way."},
    "behavior": {"enabled": True, "mode": "guided", "showHomeContact": True, "showFaqFirst": True,
                 "faqSectionTitleKey": "help.faq.title",
                 "workflowSectionTitleKey": "help.workflows.title",
                 "contactFallbackLabelKey": "help.contact",
                 "operatorEscalationLabelKey": "help.escalate",
                 "faq": [{"id": "opening-hours", "titleKey": "faq.hours.title",
                          "bodyKey": "faq.hours.body", "action": "contact-support",
                          "actionLabelKey": "help.contact"}],
                 "workflows": [{"id": "track-order", "titleKey": "workflow.track.title",
                                "descriptionKey": "workflow.track.title",
                                "initialStepId": "start",
                                "steps": [{"id": "start", "type": "question",
                                           "promptKey": "workflow.track.prompt",
                                           "options": [{"id": "shipped",
                                                        "labelKey": "workflow.track.shipped",
                                                        "action": "show-answer",
                                                        "nextStepId": "shipped-answer"}]},
                                          {"id": "shipped-answer", "type": "answer",
                                           "promptKey": "workflow.track.shippedAnswer"}]}]}}
read = conversation(dict(message, conversationId="conv_fuzz")).replace(b"s_1", b"sess_fuzz") \
    .replace(b"c_1", b"conv_fuzz")
envelope = {"ok": False, "error": {"code": "rate_limited", "retryAfterSeconds": 30}}
# Every request of an operation gets the same answer: one that also reads as the conversation
# lets a start or a resume go on to read it.
empty_read = {"messages": [], "support": {"state": "ai"}}

attachments_path = "https://support.example.com/api/widget/v1/sessions/sess_fuzz/attachments"

# The order of the target's requests: start, start with a file, resume asking for the current
# session, resume of a stored session, send, send with a file, upload, configuration, content,
# conversation read, proposal confirmation, proposal status, recovery of a pending start (12;
# 13 with a session store that cannot be written), download, resume with a message with a file
# never recorded as accepted, retry of an accepted one's upload (16) and of one not yet accepted,
# recovery of a start with a file by a resume and by a retry, retry of an accepted message's
# files left to upload; then (21 to 23) a retry of the accepted message, the resume with the
# message never recorded as accepted and the one with the start with a file, while another
# process holds the pending operation's mark.
seeds("service_answers", {
    "start": answer(0, 200, {**session, **empty_read}),
    "start-with-file": answer(1, 200, {**session, **intents, "attachmentId": "a_1",
                                       **empty_read}),
    "resume-current": answer(2, 200, {**{k: v for k, v in session.items() if k != "messageId"},
                                      **empty_read}),
    "resume-none": answer(2, 200, {"ok": True}),
    "resume-stored": answer(3, 200, read),
    "send": answer(4, 200, accepted),
    "send-with-file": answer(5, 200, {**accepted, **intents, "attachmentId": "a_1",
                                      **empty_read}),
    "upload-intents": answer(6, 200, intents),
    "upload-done": answer(6, 200, {**intents, "attachmentId": "a_1"}),
    "configuration": answer(7, 200, configuration),
    "content": answer(8, 200, content),
    "read": answer(9, 200, read),
    "confirm-proposal": answer(10, 200, {"ok": True, "state": "confirmed", "proposalId": "p1"}),
    "proposal-status": answer(11, 200, {"ok": True, "state": "awaiting_confirmation",
                                        "proposalId": "p1"}),
    **{f"error-{i}": answer(i, status, body, retry)
       for i, (status, body, retry) in enumerate([
           (429, envelope, "30"),
           (503, "<html>busy</html>", None),
           (409, {"ok": False, "error": {"code": "idempotency_conflict"}}, None),
           (401, {"ok": False, "error": {"code": "session_expired"}}, None),
           (200, {"ok": False, "error": {"code": "message_rejected"}}, None),
           (413, {"ok": False, "error": {"code": "payload_too_large"}}, None),
           (500, {"ok": False, "error": {"retryAfterSeconds": -1}}, None),
           (400, {"ok": False, "error": {"code": "field_invalid", "retryAfterSeconds": 1e300}},
            None),
           (403, {"ok": False, "error": {"code": "origin_not_allowed"}}, None),
           (404, {"ok": False, "error": "not an object"}, None),
           (410, {"ok": False, "error": {"code": "conversation_stale"}}, None),
           (302, b"", None),
       ])},
    "recover-start": answer(12, 200, {**session, **empty_read}),
    "recover-start-refused": answer(12, 409, {"ok": False,
                                              "error": {"code": "idempotency_conflict"}}),
    "recover-start-invalid": answer(12, 200, {**session, "sessionToken": "", **empty_read}),
    "recover-start-not-stored": answer(13, 200, {**session, **empty_read}),
    "download": answer(14, 200, b"\x89PNG\r\n\x1a\n"),
    "download-gone": answer(14, 404, {"ok": False, "error": {"code": "not_found"}}),
    **{f"download-address-{i}": answer(14, 200, b"x", address=address)
       for i, address in enumerate([
           attachments_path + "/a_2?token=t",
           "https://support.example.com/api/widget/v1/sessions/../attachments/x?token=t",
           attachments_path + "/..?token=t",
           attachments_path + "/%2e%2e?token=t",
           "https://support.example.com:65979/api/widget/v1/sessions/s/attachments/a?token=t",
           "https://uploads.example.com/api/widget/v1/sessions/s/attachments/a?token=t",
           attachments_path + "/a_1",
       ])},
    "reconcile-message": answer(15, 200, {**accepted, **empty_read}),
    "retry-upload": answer(16, 200, {**intents, "attachmentId": "a_1"}),
    "retry-upload-expired": answer(16, 200, {**intents, "attachmentId": "a_1", "intents": [
        {**intents["intents"][0], "expiresAt": "2020-01-01T00:00:00Z"}]}),
    "retry-message": answer(17, 200, {**accepted, **intents, "attachmentId": "a_1",
                                      **empty_read}),
    "recover-start-with-file": answer(18, 200, {**session, **empty_read}),
    "retry-start-with-file": answer(19, 200, {**session, **intents, "attachmentId": "a_1",
                                              **empty_read}),
    "retry-start-with-file-no-message": answer(19, 200, {
        **{k: v for k, v in session.items() if k != "messageId"}, **intents,
        "attachmentId": "a_1", **empty_read}),
    "retry-send": answer(20, 200, {**intents, "attachmentId": "a_1"}),
    "retry-left-to-other": answer(21, 200, {**intents, "attachmentId": "a_1"}),
    "reconcile-left-to-other": answer(22, 200, {**accepted, **empty_read}),
    "start-with-file-left-to-other": answer(23, 200, {**session, **empty_read}),
    **{f"network-{operation}": answer(operation, 200, b"", failure=operation % 3)
       for operation in [0, 4, 5, 12, 14, 15, 16, 20]},
})

completion = {"operation": "complete-host-action", "requestId": "har_1", "actionId": "open",
              "result": {"ok": False, "status": "failed", "data": {"why": "a\\/b"},
                         "code": "denied", "retryable": True}}
seeds("host_bridge", {
    "completion": b"\0" + text(completion),
    "completion-ok": b"\0" + text({**completion, "result": {"ok": True, "status": "completed",
                                                           "data": None}}),
    "completion-slashes": b"\0" + text({**completion, "result": {
        "ok": True, "status": "completed", "data": {"path": "/" * 8000}}}),
    "completion-other": b"\0" + text({"operation": "order-detail"}),
    "context": b"\1" + text({"plan": "pro", "seats": 3, "tags": ["a", {"b": [1.5, None]}]}),
    "context-deep": b"\1" + text({"a": {"b": {"c": {"d": {"e": 1}}}}}),
    "envelope": b"\2" + text({"config": {"apiOrigin": "https://support.example.com",
                                         "pollIntervalMs": 2500},
                              "message": "Hello", "idempotencyKey": "k1",
                              "prefill": {"name": "Ada"}, "metadata": {"plan": "pro"},
                              "timeZone": "Europe/Berlin", "timeoutMs": 3000}),
    "message": b"\2" + text({"text": "Hello", "startedAt": "2026-01-02T03:04:05Z",
                             "metadata": {"n": -1}, "afterMessageCount": 1.5}),
    "deep-metadata": b"\2" + text({"message": "x", "metadata": {"a": [[[[[[[[[[1]]]]]]]]]]}}),
})

# A store folder with what other processes leave beside the file and do there, for every store:
# the setup byte's bits say what (1 lock file, 2 temporaries, 4 lock held by another while the
# store reads, 8 a directory as the lock file, 16 names like a temporary's, 32 another process
# holds the lock and adds a record while the store writes, 64 the lock file replaced before the
# store writes, 128 the outbox's removal queued before the store reads the file).
for setup, name in [(3, "lock-and-temporaries"), (6, "held-with-temporaries"),
                    (10, "lock-directory"), (18, "look-alikes"), (32, "waits-for-writer"),
                    (65, "lock-replaced"), (97, "replaced-and-held"), (160, "removal-unread"),
                    (247, "everything")]:
    for store, (stem, body) in STORES.items():
        if name == "removal-unread" and stem != "outbox":
            continue  # only the outbox defers a removal
        (ROOT / "json_file_stores" / f"{name}-{stem}").write_bytes(store_input(store, setup, body))
