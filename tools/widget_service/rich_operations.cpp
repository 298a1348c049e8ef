/*
 * Serves the form, procedure-action, commerce and client-tool paths of a session with fixed demo
 * answers. handle picks a handler by the first path segment and the segment count, or returns
 * nothing so the caller can route the request elsewhere. Each handler checks the JSON body, then
 * answers through ok or errorAnswer. The POSTs that create or change something go through
 * idempotent, which records successful answers by path and idempotency key. One counter_ numbers
 * both commerce proposals and client tool calls, and proposals_ and toolCalls_ remember which
 * session each one belongs to.
 */
#include "rich_operations.hpp"

#include "detail/json/json.hpp"
#include "detail/time/date_time.hpp"

#include <boost/json.hpp>

namespace velmora::tools {

namespace json = boost::json;
using velmora::detail::writeJSON;

namespace {

// "ok" is put in first and object::insert does not replace a key that is already there, so a body
// member named "ok" can never turn it false.
ServiceAnswer ok(const json::object& body) {
    json::object answer{{"ok", true}};
    for (const auto& member : body) {
        answer.insert(member);
    }
    return {200, writeJSON(answer), "application/json"};
}

// Used for the expiry times in answers. Nothing in this file checks those times later.
std::string inMinutes(int minutes) {
    return velmora::detail::formatInternetDateTime(std::chrono::system_clock::now() +
                                                   std::chrono::minutes(minutes));
}

// The request's body as a JSON object, or nothing.
std::optional<json::object> bodyObject(const RecordedRequest& request) {
    // A body that does not parse and one that is not an object both give nothing, so callers
    // answer field_invalid either way.
    try {
        auto value = velmora::detail::parseJSON(request.bodyText());
        if (auto* object = value.if_object()) {
            return std::move(*object);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Only presence and type are checked, so an empty string passes.
bool hasText(const json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    return value && value->is_string();
}

// The demo catalogue: two orders of one store.
const json::array& orders() {
    // A function-local static, built once on its first call. Element 0 is the first page of the
    // order list and element 1 the second.
    static const json::array catalogue = {
        json::object{{"orderReference", "1001"},
                     {"storeReference", "demo_store"},
                     {"name", "#1001"},
                     {"financialStatus", "paid"},
                     {"fulfillmentStatus", "unfulfilled"},
                     {"lineItems",
                      json::array{json::object{
                          {"lineItemReference", "li_1"}, {"title", "Notebook"}, {"quantity", 2}}}}},
        json::object{
            {"orderReference", "1002"},
            {"storeReference", "demo_store"},
            {"name", "#1002"},
            {"financialStatus", "paid"},
            {"fulfillmentStatus", "fulfilled"},
            {"lineItems", json::array{json::object{
                              {"lineItemReference", "li_2"}, {"title", "Pen"}, {"quantity", 1}}}}}};
    return catalogue;
}

// The one client tool the demo offers.
json::object orderStatusTool() {
    return {{"name", "order_status"},
            {"enabled", true},
            {"description", "Looks up the delivery status of one of the customer's orders."},
            {"timeoutMs", 15000},
            {"inputSchema",
             json::object{{"orderNumber", json::object{{"type", "string"}, {"required", true}}}}},
            {"outputSchema",
             json::object{
                 {"status", json::object{{"type", "string"},
                                         {"required", true},
                                         {"enum", json::array{"open", "shipped", "delivered"}}}}}}};
}

} // namespace

// The segment counts pin the shapes: "forms/{id}" has two segments and "procedure-actions" has
// one. Everything under "commerce" is handed on whole, so commerce answers its own 404s rather
// than returning nothing.
std::optional<ServiceAnswer> RichOperations::handle(const SessionCall& call) {
    const auto& r = call.rest;
    const auto& method = call.request.method;
    if (r.empty()) {
        return std::nullopt;
    }
    if (r[0] == "forms" && r.size() == 2) {
        return method == "POST" ? submitForm(call) : errorAnswer(405, "method_not_allowed");
    }
    if (r[0] == "procedure-actions" && r.size() == 1) {
        return method == "POST" ? procedureAction(call) : errorAnswer(405, "method_not_allowed");
    }
    if (r[0] == "commerce") {
        return commerce(call);
    }
    if (r[0] == "client-tools" && r.size() == 2) {
        return clientTools(call);
    }
    return std::nullopt;
}

template <class F> ServiceAnswer RichOperations::idempotent(const SessionCall& call, F&& answer) {
    auto key = call.request.header("x-velmora-idempotency-key");
    // A missing key is refused before the stored answers are looked at, which lets the wrapped
    // handlers dereference the header without checking it again.
    if (!key) {
        return errorAnswer(400, "field_invalid");
    }
    const ReplayKey replayKey{call.request.path, *key};
    // A repeat with the same path, key and body gets the stored answer without calling answer(),
    // so counter_ does not move and the same proposal or call id comes back.
    if (auto found = replays_.find(replayKey); found != replays_.end()) {
        return found->second.first == call.request.bodyText()
                   ? found->second.second
                   : errorAnswer(409, "idempotency_conflict");
    }
    ServiceAnswer result = answer();
    // Only 2xx answers are stored. A request refused with 400 can therefore be sent again under
    // the same key with a corrected body and be handled fresh.
    if (result.status >= 200 && result.status < 300) {
        replays_[replayKey] = {call.request.bodyText(), result};
    }
    return result;
}

// Not wrapped in idempotent and keeps no state; the request id in the answer is the path segment,
// echoed back.
ServiceAnswer RichOperations::submitForm(const SessionCall& call) {
    auto body = bodyObject(call.request);
    const auto* values = body ? body->if_contains("values") : nullptr;
    if (!values || !values->is_object()) {
        return errorAnswer(400, "field_invalid");
    }
    return ok({{"requestId", call.rest[1]}, {"status", "submitted"}});
}

ServiceAnswer RichOperations::procedureAction(const SessionCall& call) {
    return idempotent(call, [&] {
        auto body = bodyObject(call.request);
        // The key inside the body must equal the header key. For example, a body key of "k1" sent
        // under the header "k2" is refused with field_invalid.
        if (!body || !hasText(*body, "action") || !hasText(*body, "value") ||
            !hasText(*body, "idempotencyKey") ||
            body->at("idempotencyKey").as_string() !=
                *call.request.header("x-velmora-idempotency-key")) {
            return errorAnswer(400, "field_invalid");
        }
        return ok({{"sessionId", call.sessionId}});
    });
}

ServiceAnswer RichOperations::commerce(const SessionCall& call) {
    const auto& r = call.rest;
    const auto& method = call.request.method;
    auto query = [&](const char* name) -> std::optional<std::string> {
        auto found = call.query.find(name);
        return found == call.query.end() ? std::nullopt : std::optional(found->second);
    };
    // r[0] is "commerce", so "commerce/orders" is the list and "commerce/orders/{ref}" is one
    // order.
    if (r.size() == 2 && r[1] == "orders" && method == "GET") {
        // One order per page, so a cursor has something to do.
        const auto store = query("store");
        // A missing store filter means the demo store; any other store has no orders.
        if (store && *store != "demo_store") {
            return ok({{"orders", json::array{}}});
        }
        // A missing cursor compares unequal to "page_2", so it gets the first page together with
        // the cursor to the second.
        if (query("cursor") == "page_2") {
            return ok({{"orders", json::array{orders()[1]}}});
        }
        return ok({{"orders", json::array{orders()[0]}}, {"nextCursor", "page_2"}});
    }
    if (r.size() == 3 && r[1] == "orders" && method == "GET") {
        for (const auto& order : orders()) {
            if (order.at("orderReference").as_string() == r[2]) {
                return ok({{"order", order}});
            }
        }
        return errorAnswer(404, "order_not_found");
    }
    if (r.size() == 3 && r[1] == "actions" && r[2] == "proposals" && method == "POST") {
        return idempotent(call, [&] {
            auto body = bodyObject(call.request);
            const auto* selection = body ? body->if_contains("selection") : nullptr;
            if (!body || !hasText(*body, "actionId") || !selection || !selection->is_object() ||
                !hasText(selection->as_object(), "orderReference")) {
                return errorAnswer(400, "field_invalid");
            }
            // counter_ is shared with tool calls. For example, a proposal, then a tool call, then
            // a proposal get "cp_1", "ctc_2" and "cp_3".
            const std::string id = "cp_" + std::to_string(++counter_);
            proposals_[id] = Proposal{call.sessionId, "awaiting_confirmation"};
            return ok({{"state", "awaiting_confirmation"},
                       {"proposalId", id},
                       {"actionId", body->at("actionId")},
                       {"confirmationExpiresAt", inMinutes(10)}});
        });
    }
    if (r.size() >= 4 && r[1] == "actions" && r[2] == "proposals") {
        auto found = proposals_.find(r[3]);
        // A proposal of another session answers the same 404 as an unknown one.
        if (found == proposals_.end() || found->second.sessionId != call.sessionId) {
            return errorAnswer(404, "proposal_not_found");
        }
        // std::map references stay valid while other entries are added, and the lambda below
        // captures this one by reference.
        Proposal& proposal = found->second;
        if (r.size() == 4 && method == "GET") {
            return ok({{"state", proposal.state}, {"proposalId", r[3]}});
        }
        if (r.size() == 5 && r[4] == "confirm" && method == "POST") {
            return idempotent(call, [&] {
                auto body = bodyObject(call.request);
                const auto* confirmed = body ? body->if_contains("confirmed") : nullptr;
                // "confirmed" must be present, be a boolean and be true; false is refused like a
                // missing value.
                if (!confirmed || !confirmed->is_bool() || !confirmed->get_bool()) {
                    return errorAnswer(400, "field_invalid");
                }
                // A replayed confirm returns the stored answer without reaching this line again. A
                // new key on a proposal that is already confirmed confirms it again.
                proposal.state = "confirmed";
                return ok({{"state", "confirmed"},
                           {"proposalId", r[3]},
                           {"executionState", "completed"}});
            });
        }
    }
    // Paths under commerce that match nothing, including known paths with the wrong method, end
    // here with 404 rather than 405.
    return errorAnswer(404, "not_found");
}

ServiceAnswer RichOperations::clientTools(const SessionCall& call) {
    // The second segment is either "request", "complete" or a call id to look up with GET.
    const std::string& path = call.rest[1];
    const auto& method = call.request.method;
    auto reply = [](const std::string& id, const std::string& status) {
        return json::object{
            {"callId", id}, {"status", status}, {"continuation", "operator-review"}};
    };
    if (path == "request" && method == "POST") {
        auto body = bodyObject(call.request);
        const auto* input = body ? body->if_contains("input") : nullptr;
        if (!body || !hasText(*body, "toolName") || !hasText(*body, "basisMessageId") || !input ||
            !input->is_object()) {
            return errorAnswer(400, "field_invalid");
        }
        // Checked only after the body's shape, so a malformed body naming another tool gets 400,
        // not 404.
        if (body->at("toolName").as_string() != "order_status") {
            return errorAnswer(404, "client_tool_not_found");
        }
        const std::string id = "ctc_" + std::to_string(++counter_);
        toolCalls_[id] = ToolCall{call.sessionId, "requested"};
        json::object answer = reply(id, "requested");
        answer["input"] = *input;
        answer["expiresAt"] = inMinutes(5);
        answer["tool"] = orderStatusTool();
        return ok(std::move(answer));
    }
    if (path == "complete" && method == "POST") {
        auto body = bodyObject(call.request);
        const auto* output = body ? body->if_contains("output") : nullptr;
        if (!body || !hasText(*body, "callId") || !output || !output->is_object()) {
            return errorAnswer(400, "field_invalid");
        }
        // Completing can be repeated and does not look at the current status. The output is
        // checked for shape only and is not stored.
        auto found = toolCalls_.find(std::string(body->at("callId").as_string()));
        if (found == toolCalls_.end() || found->second.sessionId != call.sessionId) {
            return errorAnswer(404, "client_tool_call_not_found");
        }
        found->second.status = "result_ready";
        return ok(reply(found->first, "result_ready"));
    }
    // A GET on "request" or "complete" is looked up as a call id and normally ends in 404.
    if (method == "GET") {
        auto found = toolCalls_.find(path);
        if (found == toolCalls_.end() || found->second.sessionId != call.sessionId) {
            return errorAnswer(404, "client_tool_call_not_found");
        }
        return ok(reply(found->first, found->second.status));
    }
    // Only POSTs to paths other than "request" and "complete" reach this 405.
    return errorAnswer(405, "method_not_allowed");
}

} // namespace velmora::tools
