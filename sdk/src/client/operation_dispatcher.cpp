/*
 * Bridges a host's JSON operation text to the client. run<"performOperation"> bounds the text's
 * size and nesting, parses it, reads the "operation" name and hands the whole object to the
 * matching entry of kHandlers. Each handler checks its keys with requireOperationKeys, decodes its
 * arguments with the operation_arguments readers, awaits the typed operation through run(...) or a
 * ClientCore service, and returns the result as JSON text through encodeReply. Bad arguments throw
 * VelmoraError, mostly fieldInvalid; an unknown name throws unsupported and an unencodable reply
 * throws http. The explicit instantiation at the end exports VelmoraClient::start for this
 * operation.
 */
#include "client/operations.hpp"

#include "client/attachments/attachment_wire_bodies.hpp"
#include "client/operation_arguments.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/json/json_member.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "detail/text/text.hpp"
#include "detail/text/url.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace velmora::detail {
namespace {

// 64 KiB, checked on the raw text before any parsing.
constexpr std::size_t kMaxOperationBytes = 65536;
// Deep enough for any real operation (the deepest, a commerce proposal, needs 5 levels); the
// bound keeps the recursive walks over parsed values from exhausting the stack.
constexpr std::size_t kMaxOperationDepth = 64;

[[noreturn]] void fail(const char* message,
                       VelmoraErrorCode code = VelmoraErrorCode::fieldInvalid) {
    throw VelmoraError(code, message);
}

// Whether brackets outside strings open more than `limit` levels. Linear and without recursion,
// so it is safe on any input.
bool nestedDeeperThan(std::string_view text, std::size_t limit) {
    // Counts open brackets outside strings; the walk returns as soon as the count passes the
    // limit.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the next character, so an escaped quote such as \" does not end
            // the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            // Brackets inside strings are ignored: ["[["] reaches depth 1, not 3.
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Unlike the argument readers' view, this returns an owned copy, so the result outlives the parsed
// document.
std::string view(const json::string& s) {
    return {s.data(), s.size()};
}

// Members are found by their texts, as the argument readers find them.
const json::string* textMember(const json::object& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? value->if_string() : nullptr;
}

const json::object* objectMember(const json::object& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? value->if_object() : nullptr;
}

// A reference text under `key`, else `message`.
std::string referenceMember(const json::object& object, std::string_view key, const char* message) {
    const auto* s = textMember(object, key);
    if (!s || !isReference(view(*s))) {
        fail(message);
    }
    return view(*s);
}

// A host's descriptor as the attachment rules read it. The reader refuses numbers out of range,
// so every member converts; a member that ever did not becomes null, so the descriptor is refused
// with its own message rather than with that of form values.
JSONValue::Object descriptorValues(const json::object& object) {
    TextKeyedMembers<JSONValue> values;
    for (const auto& each : object) {
        // value_or(JSONValue()) stores null for a member that does not convert instead of
        // throwing.
        values.add(std::string(each.key()), jsonValueFrom(each.value()).value_or(JSONValue()));
    }
    return std::move(values).take();
}

std::string encodeReply(const JSONValue& reply) {
    std::string text = writeJSON(Codec<JSONValue>::encode(reply));
    // A reply that is not valid UTF-8 fails with the http code, not fieldInvalid.
    if (!text::isValidUTF8(text)) {
        fail("Native operation result could not be encoded.", VelmoraErrorCode::http);
    }
    return text;
}

using Reply = ClientCore::Task<std::string>;

// The trailing name argument is used only by clientTool; the other handlers ignore it.
Reply submitForm(ClientCore& core, json::object object, std::string) {
    // "operation" is allowed because the dispatcher leaves it in the object it passes on.
    requireOperationKeys(object, {"operation", "requestId", "values"}, {"requestId", "values"});
    const char* invalid = "Form operation is invalid.";
    std::string requestId = referenceMember(object, "requestId", invalid);
    const auto* values = objectMember(object, "values");
    if (!values) {
        fail(invalid);
    }
    // The form values are converted by jsonValues, which throws before anything is sent if any
    // value cannot be represented.
    auto submission = co_await run(Operation<"submitConversationForm">{}, core,
                                   std::move(requestId), jsonValues(*values));
    co_return encodeReply(JSONValue::Object{
        {"ok", submission.ok}, {"requestId", submission.requestId}, {"status", submission.status}});
}

Reply procedureAction(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "input"}, {"input"});
    const auto* input = objectMember(object, "input");
    if (!input) {
        fail("Procedure operation is invalid.");
    }
    auto result =
        co_await run(Operation<"performProcedureAction">{}, core, decodeProcedureInput(*input));
    co_return encodeReply(JSONValue::Object{{"ok", result.ok}, {"sessionId", result.sessionId}});
}

Reply attachmentIntents(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "messageId", "attachments"},
                         {"messageId", "attachments"});
    const char* invalid = "Attachment intent operation is invalid.";
    const auto* messageId = textMember(object, "messageId");
    // "attachments" is required above, so member() is not null; if_array gives nullptr for null or
    // any non-array.
    const auto* attachments = member(object, "attachments")->if_array();
    if (!messageId || !attachments ||
        !std::all_of(attachments->begin(), attachments->end(),
                     [](const json::value& v) { return v.is_object(); })) {
        fail(invalid);
    }
    std::vector<VelmoraAttachmentDescriptor> descriptors;
    for (const auto& element : *attachments) {
        // get_object cannot fail here because every element was checked to be an object.
        descriptors.push_back(decodeAttachmentDescriptor(descriptorValues(element.get_object())));
    }
    // Client ids are texts: two spellings of one are one id twice.
    std::set<std::string> clientIds;
    for (const auto& descriptor : descriptors) {
        clientIds.insert(text::keyForm(descriptor.clientId));
    }
    // A set smaller than the descriptor list means a duplicate, for example two descriptors whose
    // ids share one key form give a set of 1 against a list of 2.
    if (!isReference(view(*messageId)) || descriptors.empty() ||
        descriptors.size() > kMaxAttachments || clientIds.size() != descriptors.size()) {
        fail(invalid);
    }
    // The current session and generation are read once and handed to intentRequest with the
    // descriptors.
    const VelmoraSession session = core.sessions().requireCurrent();
    auto post = core.attachments().intentRequest(session, view(*messageId), std::move(descriptors),
                                                 core.sessions().generation());
    auto response = co_await core.request<AttachmentIntentResponse>(std::move(post));
    // The intents are checked against the requested client ids before the reply is built.
    validateAttachmentIntents(response.intents, clientIds);
    // The typed response is encoded and decoded again into a JSONValue, because encodeReply writes
    // JSONValue.
    co_return encodeReply(
        Codec<JSONValue>::decode(Codec<AttachmentIntentResponse>::encode(response), ""));
}

Reply uploadAttachment(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "intent", "fileUri", "mimeType"},
                         {"intent", "fileUri", "mimeType"});
    const char* invalid = "Attachment upload operation is invalid.";
    const auto* intentObject = objectMember(object, "intent");
    const auto* fileUri = textMember(object, "fileUri");
    const auto* mimeType = textMember(object, "mimeType");
    if (!intentObject || !fileUri || !mimeType) {
        fail(invalid);
    }
    auto intent = decodeIntent(*intentObject);
    auto file = readLocalFile(view(*fileUri));
    // The host's MIME type is lowercased before comparison, so "Image/PNG" matches a file read as
    // "image/png"; the lowercased form is also what the draft carries.
    const std::string lowered = text::lowercased(view(*mimeType));
    if (lowered != file.mimeType) {
        fail("Attachment MIME type does not match the local file.");
    }
    const VelmoraSession session = core.sessions().requireCurrent();
    // Each upload draft gets a fresh id.
    VelmoraAttachmentDraft draft({.id = uuidString(),
                                  .fileName = file.fileName,
                                  .mimeType = lowered,
                                  .kind = attachmentKind(lowered, file.fileName),
                                  .data = std::move(file.data)});
    co_await core.attachments().uploadOne(std::move(draft), intent, session,
                                          core.sessions().generation());
    co_return encodeReply(JSONValue::Object{{"ok", true}, {"attachmentId", intent.attachmentId}});
}

Reply listOrders(ClientCore& core, json::object object, std::string) {
    // No key is required, so a request without "query" lists with neither cursor nor store.
    requireOperationKeys(object, {"operation", "query"}, {});
    std::optional<std::string> cursor;
    std::optional<std::string> store;
    if (const auto* query = member(object, "query")) {
        const char* invalid = "Commerce order query is invalid.";
        const auto* items = query->if_object();
        if (!items) {
            fail(invalid);
        }
        const text::TextKey cursorKey("cursor"), storeKey("store");
        const MembersByText members(*items);
        // Every member must be "cursor" or "store" holding a reference text; any other key or
        // value type fails the whole query.
        for (const auto& [key, value] : members.members()) {
            const auto* reference = value->if_string();
            if ((key != cursorKey && key != storeKey) || !reference ||
                !isReference(view(*reference))) {
                fail(invalid);
            }
            (key == cursorKey ? cursor : store) = view(*reference);
        }
    }
    co_return encodeReply(
        co_await run(Operation<"listCommerceOrders">{}, core, std::move(cursor), std::move(store)));
}

Reply orderDetail(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "orderRef"}, {"orderRef"});
    // A missing, non-text or malformed orderRef fails with the order detail message.
    std::string reference =
        referenceMember(object, "orderRef", "Order detail operation is invalid.");
    co_return encodeReply(
        co_await run(Operation<"loadCommerceOrder">{}, core, std::move(reference)));
}

Reply createProposal(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "input", "idempotencyKey"},
                         {"input", "idempotencyKey"});
    const char* invalid = "Commerce proposal operation is invalid.";
    const auto* input = objectMember(object, "input");
    const auto* key = textMember(object, "idempotencyKey");
    if (!input || !key) {
        fail(invalid);
    }
    // decodeCommerceInput applies its own messages; only the outer keys use this operation's
    // message.
    auto proposal = decodeCommerceInput(*input);
    co_return encodeReply(
        co_await run(Operation<"createCommerceProposal">{}, core, std::move(proposal), view(*key)));
}

Reply confirmProposal(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "proposalId", "input", "idempotencyKey"},
                         {"proposalId", "input", "idempotencyKey"});
    const char* invalid = "Commerce confirmation operation is invalid.";
    std::string proposalId = referenceMember(object, "proposalId", invalid);
    const auto* input = objectMember(object, "input");
    const json::value* confirmed = input ? member(*input, "confirmed") : nullptr;
    // The input must hold exactly one member, "confirmed", set to true; false, a non-boolean or
    // any extra key is refused.
    if (!input || MembersByText(*input).size() != 1 || !confirmed || !confirmed->is_bool() ||
        !confirmed->get_bool()) {
        fail(invalid);
    }
    // The idempotency key is only checked to be a text here before it is passed on.
    const auto* key = textMember(object, "idempotencyKey");
    if (!key) {
        fail(invalid);
    }
    co_return encodeReply(co_await run(Operation<"confirmCommerceProposal">{}, core,
                                       std::move(proposalId), view(*key)));
}

Reply clientTool(ClientCore& core, json::object object, std::string name) {
    // The three client-tool names share this handler; the whole object and its name go to
    // performClientToolOperation without a key check here.
    co_return encodeReply(
        co_await core.richOperations().performClientToolOperation(std::move(object), name));
}

Reply proposalStatus(ClientCore& core, json::object object, std::string) {
    requireOperationKeys(object, {"operation", "proposalId"}, {"proposalId"});
    // A missing, non-text or malformed proposalId fails with the status operation's message.
    std::string proposalId =
        referenceMember(object, "proposalId", "Commerce proposal status operation is invalid.");
    co_return encodeReply(
        co_await run(Operation<"commerceProposalStatus">{}, core, std::move(proposalId)));
}

/// The bridged operations, by the name a host gives in "operation".
constexpr std::pair<std::string_view, Reply (*)(ClientCore&, json::object, std::string)>
    kHandlers[] = {
        {"submit-form", submitForm},
        {"procedure-action", procedureAction},
        {"attachment-intents", attachmentIntents},
        {"upload-attachment", uploadAttachment},
        {"list-orders", listOrders},
        {"order-detail", orderDetail},
        {"create-commerce-proposal", createProposal},
        {"confirm-commerce-proposal", confirmProposal},
        {"request-client-tool", clientTool},
        {"complete-client-tool", clientTool},
        {"client-tool-status", clientTool},
        {"commerce-proposal", proposalStatus},
};

} // namespace

ClientCore::Task<std::string> run(Operation<"performOperation">, ClientCore& core,
                                  std::string requestJson) {
    // Size comes first, so a 70000-byte request is refused before it is scanned or parsed.
    if (requestJson.size() > kMaxOperationBytes) {
        fail("Native operation JSON is invalid.");
    }
    // The linear scan runs before the parser, which is also given the same depth limit.
    if (nestedDeeperThan(requestJson, kMaxOperationDepth)) {
        fail("Native operation JSON is nested too deeply.");
    }
    json::value document;
    try {
        document = parseJSON(requestJson, ParseOptions{false, kMaxOperationDepth});
    } catch (const VelmoraDecodingError&) {
        fail("Native operation JSON is invalid.");
    }
    // A document that is not an object is reported as having no name.
    auto* operationObject = document.if_object();
    const auto* nameText = operationObject ? textMember(*operationObject, "operation") : nullptr;
    if (!nameText) {
        fail("Native operation is missing its name.");
    }
    std::string name = view(*nameText);
    // A linear search over the table; the first entry whose name matches wins.
    const auto* handler = std::find_if(std::begin(kHandlers), std::end(kHandlers),
                                       [&](const auto& entry) { return entry.first == name; });
    if (handler == std::end(kHandlers)) {
        fail("Unsupported native operation.", VelmoraErrorCode::unsupported);
    }
    // The parsed object and the name move into the handler, which owns them for the rest of its
    // run.
    co_return co_await handler->second(core, std::move(*operationObject), std::move(name));
}

} // namespace velmora::detail

namespace velmora {

// Explicitly instantiates VelmoraClient::start for "performOperation" and marks it with
// VELMORA_SDK_EXPORT, so callers can use it without seeing the template's definition.
template VELMORA_SDK_EXPORT void VelmoraClient::start<"performOperation">(Core, Done<std::string>,
                                                                          std::string);

} // namespace velmora
