/*
 * Exercises the client core's session-scoped operations (form submission, procedure actions,
 * commerce order reads and proposals, client tools) against the harness's fake service. The
 * fixture creates a session on the service, restores it in the core and clears the recorded
 * requests, so each onlyRequest count reflects only the test's own call. The tests check the
 * argument-validation messages and which requests carry an idempotency key header. They also check
 * the order of query parameters and whether a message reload follows an operation. One test has no
 * session at all, to show that the session check comes before any argument check.
 */
#include "client_harness.hpp"

#include "detail/json/json.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// A proposal idempotency key that the core accepts, unlike the fifteen-character key tested below.
constexpr const char* kKey = "proposal-key-0123456789";

// The default order 1001 is one the fake service knows; an empty order is used below to make the
// input invalid.
VelmoraCommerceProposalInput cancelOrder(std::string order = "1001") {
    return {"shopify_order_cancel", {"demo_store", std::move(order), std::nullopt}};
}

// Returns a fresh, equal input on each call, so the decoded request body can be compared with a
// new copy.
VelmoraProcedureActionInput startProcedure() {
    VelmoraProcedureActionInput input;
    input.action = "start";
    input.value = "Return an item";
    input.idempotencyKey = "procedure-key-0123456789";
    input.procedureId = "returns";
    return input;
}

/// A client with a session the service knows.
class RichOperationsTest : public ::testing::Test {
protected:
    // The order matters: the session must exist on the service before it is restored, and clearing
    // afterwards keeps the restore's own requests out of every count.
    void SetUp() override {
        session = h.createServiceSession();
        h.run(call<"restoreSession">(*h.core, session));
        h.service.clearRequests();
    }
    std::string sessionPrefix() const { return "/api/widget/v1/sessions/" + session.sessionId; }
    // Records a failure unless exactly one request matched. It returns the last match, or a
    // default RecordedRequest when there is none, so a missing request fails the test without
    // indexing an empty vector.
    tools::RecordedRequest onlyRequest(std::string_view method, const std::string& path) {
        auto requests = h.service.requests(method, sessionPrefix() + path);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? tools::RecordedRequest{} : requests.back();
    }

    ClientHarness h;
    VelmoraSession session;
};

// Each of the nine calls gets empty or default arguments that would fail validation, yet each one
// fails with the same sessionExpired message and no request reaches the service.
TEST(RichOperationsWithoutSession, EveryOperationNeedsASessionBeforeItsArguments) {
    ClientHarness h;
    auto core = h.core;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"form", [&] { h.run(call<"submitConversationForm">(*core, "", JSONValue::Object{})); }},
        {"procedure",
         [&] { h.run(call<"performProcedureAction">(*core, VelmoraProcedureActionInput{})); }},
        {"orders", [&] { h.run(call<"listCommerceOrders">(*core, "", "")); }},
        {"order", [&] { h.run(call<"loadCommerceOrder">(*core, "")); }},
        {"proposal",
         [&] { h.run(call<"createCommerceProposal">(*core, VelmoraCommerceProposalInput{}, "")); }},
        {"confirm", [&] { h.run(call<"confirmCommerceProposal">(*core, "", "")); }},
        {"status", [&] { h.run(call<"commerceProposalStatus">(*core, "")); }},
        {"tool request",
         [&] {
             h.run(call<"requestClientTool">(*core,
                                             VelmoraClientToolRequest{"order_status", "m_1", {}}));
         }},
        {"tool status", [&] { h.run(call<"clientToolStatus">(*core, "ctc_1")); }},
    };
    for (const auto& [name, call] : calls) {
        auto error = expectVelmoraError(call);
        EXPECT_EQ(error.code(), VelmoraErrorCode::sessionExpired) << name;
        EXPECT_EQ(error.message(), "Start or resume a session first.") << name;
    }
    EXPECT_TRUE(h.service.requests().empty());
}

// A hundred fields are accepted and sent as one values object with the session token and no
// idempotency key, and no message reload follows.
TEST_F(RichOperationsTest, FormSubmissionSendsTheValuesWithoutReloading) {
    JSONValue::Object values;
    for (int i = 0; i < 100; ++i) {
        values.emplace("f" + std::to_string(i), i);
    }
    const auto submission = h.run(call<"submitConversationForm">(*h.core, "req_1", values));
    EXPECT_EQ(submission, (VelmoraFormSubmission{true, "req_1", "submitted"}));
    const auto sent = onlyRequest("POST", "/forms/req_1");
    EXPECT_EQ(decodeJSON<JSONValue>(sent.bodyText()),
              JSONValue(JSONValue::Object{{"values", values}}));
    EXPECT_FALSE(sent.header("x-velmora-idempotency-key"));
    EXPECT_EQ(sent.header("x-velmora-session-token"), session.sessionToken);
    EXPECT_TRUE(h.service.requests("GET", sessionPrefix() + "/messages").empty());

    h.run(call<"submitConversationForm">(*h.core, "req_2", JSONValue::Object{}));
    EXPECT_EQ(onlyRequest("POST", "/forms/req_2").bodyText(), R"({"values":{}})");

    // Adding f100 makes 101 fields, which is refused; the tested limit lies between 100 and 101.
    values.emplace("f100", 1);
    auto error = expectVelmoraError(
        [&] { h.run(call<"submitConversationForm">(*h.core, "req_3", values)); });
    EXPECT_EQ(error.message(), "Conversation form values are invalid.");
    error = expectVelmoraError(
        [&] { h.run(call<"submitConversationForm">(*h.core, "req 3", JSONValue::Object{})); });
    EXPECT_EQ(error.message(), "Conversation form request id is invalid.");
    // Neither rejected call reached the service.
    EXPECT_TRUE(h.service.requests("POST", sessionPrefix() + "/forms/req_3").empty());
}

// The query always starts with integration, then cursor, then store, and leaves out absent values.
TEST_F(RichOperationsTest, OrderListQueriesKeepTheirOrder) {
    struct Case {
        std::optional<std::string> cursor;
        std::optional<std::string> store;
        std::string query;
    } cases[] = {
        {std::nullopt, std::nullopt, "integration=local-demo"},
        {std::nullopt, "demo_store", "integration=local-demo&store=demo_store"},
        {"page_2", "demo_store", "integration=local-demo&cursor=page_2&store=demo_store"},
    };
    for (const auto& c : cases) {
        h.service.clearRequests();
        const auto reply = h.run(call<"listCommerceOrders">(*h.core, c.cursor, c.store));
        EXPECT_TRUE(reply.ifObject() && reply.ifObject()->contains("orders"));
        EXPECT_EQ(onlyRequest("GET", "/commerce/orders").query, c.query);
    }
    // An empty cursor is refused, unlike an absent one, and a store reference with a slash is
    // refused.
    auto error =
        expectVelmoraError([&] { h.run(call<"listCommerceOrders">(*h.core, "", std::nullopt)); });
    EXPECT_EQ(error.message(), "Commerce order cursor is invalid.");
    error =
        expectVelmoraError([&] { h.run(call<"listCommerceOrders">(*h.core, "c", "no/store")); });
    EXPECT_EQ(error.message(), "Commerce store reference is invalid.");
    error = expectVelmoraError([&] { h.run(call<"loadCommerceOrder">(*h.core, "")); });
    EXPECT_EQ(error.message(), "Order reference is invalid.");
}

TEST_F(RichOperationsTest, CommerceProposalsCarryTheCallersIdempotencyKey) {
    // The order and list reads carry no idempotency key; only the proposal create and confirm
    // below send the caller's key.
    const auto order = h.run(call<"loadCommerceOrder">(*h.core, "1001"));
    EXPECT_EQ(*order.ifObject()->at("order").ifObject()->at("name").ifString(), "#1001");
    auto detail = onlyRequest("GET", "/commerce/orders/1001");
    EXPECT_EQ(detail.query, "integration=local-demo");
    EXPECT_FALSE(detail.header("x-velmora-idempotency-key"));
    h.service.clearRequests();
    h.run(call<"listCommerceOrders">(*h.core, std::nullopt, std::nullopt));
    EXPECT_FALSE(onlyRequest("GET", "/commerce/orders").header("x-velmora-idempotency-key"));

    const auto proposal = h.run(call<"createCommerceProposal">(*h.core, cancelOrder(), kKey));
    const std::string proposalId = *proposal.ifObject()->at("proposalId").ifString();
    auto created = onlyRequest("POST", "/commerce/actions/proposals");
    EXPECT_EQ(created.header("x-velmora-idempotency-key"), kKey);
    // The body's keys appear in a fixed order: actionId, then selection with orderReference before
    // storeReference.
    EXPECT_EQ(created.bodyText(), R"({"actionId":"shopify_order_cancel","selection":{)"
                                  R"("orderReference":"1001","storeReference":"demo_store"}})");

    const auto confirmed =
        h.run(call<"confirmCommerceProposal">(*h.core, proposalId, "confirm-key-0123456789"));
    EXPECT_EQ(*confirmed.ifObject()->at("state").ifString(), "confirmed");
    auto confirm = onlyRequest("POST", "/commerce/actions/proposals/" + proposalId + "/confirm");
    EXPECT_EQ(confirm.bodyText(), R"({"confirmed":true})");
    EXPECT_EQ(confirm.header("x-velmora-idempotency-key"), "confirm-key-0123456789");

    h.run(call<"commerceProposalStatus">(*h.core, proposalId));
    // Matched by prefix, because the proposal id comes from the service.
    auto status = h.service.requests("GET", sessionPrefix() + "/commerce/actions/proposals/");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_FALSE(status[0].header("x-velmora-idempotency-key"));

    // The key is checked after the input passed its own check.
    auto error = expectVelmoraError(
        [&] { h.run(call<"createCommerceProposal">(*h.core, cancelOrder(), "fifteen-chars-x")); });
    EXPECT_EQ(error.message(), "Idempotency key is invalid.");
    error = expectVelmoraError([&] {
        h.run(call<"createCommerceProposal">(*h.core, cancelOrder(""), "fifteen-chars-x"));
    });
    EXPECT_EQ(error.message(), "Commerce proposal input is invalid.");
    error =
        expectVelmoraError([&] { h.run(call<"confirmCommerceProposal">(*h.core, "p/1", kKey)); });
    EXPECT_EQ(error.message(), "Commerce proposal id is invalid.");
}

// A successful procedure action is followed by a reload of the conversation: loading-messages,
// snapshot, then idle.
TEST_F(RichOperationsTest, ProcedureActionReloadsTheConversation) {
    auto events = h.subscribe();
    ClientHarness::nextEvent(events); // the current loading state
    const auto result = h.run(call<"performProcedureAction">(*h.core, startProcedure()));
    EXPECT_EQ(result, (VelmoraProcedureActionResult{true, session.sessionId}));
    const auto sent = onlyRequest("POST", "/procedure-actions");
    EXPECT_EQ(sent.header("x-velmora-idempotency-key"), "procedure-key-0123456789");
    EXPECT_EQ(decodeJSON<VelmoraProcedureActionInput>(sent.bodyText()), startProcedure());
    EXPECT_EQ(describe(ClientHarness::nextEvent(events)), "loading(loading-messages)");
    EXPECT_EQ(describe(ClientHarness::nextEvent(events)), "snapshot");
    EXPECT_EQ(describe(ClientHarness::nextEvent(events)), "loading(idle)");
}

TEST_F(RichOperationsTest, ProcedureActionThatSucceedsWhileTheReloadFailsThrowsTheReloadsError) {
    // The action POST succeeds and only the reload's message read fails; the call raises the
    // reload's code and status, and the POST was sent once.
    h.service.failNext(503, "conversation_stale", std::nullopt,
                       FaultScope{"GET", sessionPrefix() + "/messages", 1});
    auto error = expectVelmoraError(
        [&] { h.run(call<"performProcedureAction">(*h.core, startProcedure())); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::conversationStale);
    EXPECT_EQ(error.status(), 503);
    EXPECT_EQ(h.service.requests("POST", sessionPrefix() + "/procedure-actions").size(), 1u);

    auto invalid = startProcedure();
    // Setting runId on this start action makes the input fail validation.
    invalid.runId = "wr_1";
    error = expectVelmoraError([&] { h.run(call<"performProcedureAction">(*h.core, invalid)); });
    EXPECT_EQ(error.message(), "Procedure action input is invalid.");
}

// An acceptance that names another session is not this conversation's: the call fails, and the
// conversation on screen is not replaced by a read made on the strength of it.
TEST_F(RichOperationsTest, ProcedureActionAnsweredForAnotherSessionFailsWithoutReloading) {
    // The action is accepted, but the answer names a different session id.
    h.service.answerNext(200, R"({"ok":true,"sessionId":"sess_someone_else"})", "application/json",
                         FaultScope{"POST", sessionPrefix() + "/procedure-actions", 1});
    auto events = h.subscribe();
    ClientHarness::nextEvent(events); // the current loading state
    auto error = expectVelmoraError(
        [&] { h.run(call<"performProcedureAction">(*h.core, startProcedure())); });
    // The call fails with an http error at status 200, no message read is made, and no event
    // follows within 100 ms.
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::http, 200, std::nullopt,
                                  "Velmora answered for another session."));
    EXPECT_EQ(h.service.requests("POST", sessionPrefix() + "/procedure-actions").size(), 1u);
    EXPECT_TRUE(h.service.requests("GET", sessionPrefix() + "/messages").empty());
    EXPECT_FALSE(ClientHarness::hasEventWithin(events, std::chrono::milliseconds(100)));
}

} // namespace
} // namespace velmora::testing
