/*
 * Tests how the client's refresh, and one sendMessage, treat the answers of the session's message
 * read. Each test builds a Conversation, which restores a service session through ClientHarness.
 * It then queues a canned 200 answer with answerNext, bound by a FaultScope to requests under the
 * session's path, and runs the call on the core. Finally it checks the snapshot, the thrown
 * VelmoraError or the events seen on a subscribed stream. Bodies are built by string concatenation
 * through message and answerOf, so each case changes a single member. The cases cover answers
 * naming another session, a conversation id that changes, single messages left out or repaired,
 * and faults in the envelope that fail the whole read.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// Content type given with every canned answer in this file.
const std::string kJSON = "application/json";

// Builds one message object by concatenation: id and bodyText go in raw, so callers pass JSON
// literals such as R"("m2")", or a bare 2 to make a numeric id. extra is pasted before the closing
// brace and must start with a comma, e.g. ,"sessionId":null adds one more member.
std::string message(const std::string& conversationId, const std::string& id,
                    const std::string& bodyText, const std::string& extra = "") {
    return R"({"id":)" + id + R"(,"conversationId":")" + conversationId +
           R"(","direction":"inbound","authorKind":"ai","bodyText":)" + bodyText +
           R"(,"sentAt":"2026-01-01T00:00:00Z","deliveryStatus":"sent")" + extra + "}";
}

// An answer for `sessionId` and `conversationId` holding `messages` (JSON texts).
std::string answerOf(const std::string& sessionId, const std::string& conversationId,
                     const std::vector<std::string>& messages) {
    // Commas go only between items, so {a, b} gives "a,b" and an empty vector gives "messages":[].
    std::string list;
    for (const auto& m : messages)
        list += (list.empty() ? "" : ",") + m;
    return R"({"ok":true,"sessionId":")" + sessionId + R"(","conversationId":")" + conversationId +
           R"(","messages":[)" + list + "]}";
}

// h is declared before session, so the harness exists when the initializer calls
// createServiceSession on it; reordering these fields would break that.
struct Conversation {
    ClientHarness h;
    VelmoraSession session;
    // Matches GET requests under this session's path, which is where refresh reads messages; tests
    // pass it to answerNext so the canned answer serves that read.
    FaultScope messagesRead;
    std::string cid; // the conversation the restore read

    // restoreSession must run before cid is read, since conversationId takes the id from the
    // core's current snapshot that the restore filled.
    Conversation() : session(h.createServiceSession()) {
        h.run(call<"restoreSession">(*h.core, session));
        messagesRead = FaultScope{"GET", "/api/widget/v1/sessions/" + session.sessionId + "/"};
        cid = conversationId();
    }

    // Reads the snapshot on the harness strand; tests call it again after refresh to see whether
    // the core itself adopted a new conversation id.
    std::string conversationId() {
        return h.onStrand([c = h.core] { return call<"currentSnapshot">(*c)->conversationId; });
    }

    // A message of the conversation the restore read.
    std::string message(const std::string& id, const std::string& bodyText,
                        const std::string& extra = "") const {
        // The testing:: qualifier is needed because this member named message hides the free
        // function of the same name.
        return testing::message(cid, id, bodyText, extra);
    }
    // An answer of this session's conversation holding `messages` (JSON texts).
    std::string answer(const std::vector<std::string>& messages) const {
        return answerOf(session.sessionId, cid, messages);
    }
};

// Each case builds a fresh Conversation, so a refused answer in one case cannot leave state behind
// for the next.
TEST(ClientConversationReadTest, AnotherSessionsAnswerIsRefusedAndTheSnapshotStays) {
    struct Case {
        const char* name;
        std::string sessionId;
        // Left empty, the answer keeps this session's own conversation and only the session id is
        // wrong.
        std::string conversationId; // empty: this session's own
    };
    const Case cases[] = {
        {"another session", "s_other", ""},
        {"another session and conversation", "s_other", "c_other"},
        {"an empty session id", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conversation conv;
        const auto before =
            conv.h.onStrand([core = conv.h.core] { return call<"currentSnapshot">(*core); });
        ASSERT_TRUE(before);
        auto stream = conv.h.subscribe();
        // Drains the first event so that the three events read below are exactly the ones refresh
        // produced.
        ClientHarness::nextEvent(stream); // the current loading state
        const std::string conversationId = c.conversationId.empty() ? conv.cid : c.conversationId;
        conv.h.service.answerNext(
            200,
            answerOf(c.sessionId, conversationId,
                     {message(conversationId, R"("m_secret")", R"("someone else's words")")}),
            kJSON, conv.messagesRead);
        // The HTTP exchange succeeded, yet refresh throws an http error that carries status 200
        // and no retry delay.
        auto error = expectVelmoraError([&] { conv.h.run(call<"refresh">(*conv.h.core)); });
        EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::http, 200, std::nullopt,
                                      "Velmora answered for another session."));
        // The snapshot taken before the refresh is unchanged, so nothing from the refused answer
        // was adopted.
        EXPECT_EQ(conv.h.onStrand([core = conv.h.core] { return call<"currentSnapshot">(*core); }),
                  before);
        std::vector<std::string> seen;
        for (int i = 0; i < 3; ++i)
            seen.push_back(describe(ClientHarness::nextEvent(stream)));
        EXPECT_EQ(seen, (std::vector<std::string>{"loading(loading-messages)", "error(http)",
                                                  "loading(idle)"}));
        // After loading, error and idle, no further event arrives within 50 ms.
        EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(50)));
    }
}

// One fixture is kept across the ids: "c_new" twice shows that a repeated id stays stable, and
// "c_newer" shows that a second switch is taken too.
TEST(ClientConversationReadTest, ANewConversationOfTheSessionIsTakenFromTheAnswer) {
    Conversation conv;
    auto stream = conv.h.subscribe();
    ClientHarness::nextEvent(stream); // the current loading state
    // The service opens a new conversation, then the reads go on in it.
    for (const std::string id : {"c_new", "c_new", "c_newer"}) {
        SCOPED_TRACE(id);
        conv.h.service.answerNext(200,
                                  answerOf(conv.session.sessionId, id,
                                           {message(id, R"("m_1")", R"("hello again")"),
                                            message(id, R"("m_2")", R"("how can I help?")")}),
                                  kJSON, conv.messagesRead);
        const VelmoraSnapshot snapshot = conv.h.run(call<"refresh">(*conv.h.core));
        EXPECT_EQ(snapshot.sessionId, conv.session.sessionId);
        EXPECT_EQ(snapshot.conversationId, id);
        ASSERT_EQ(snapshot.messages.size(), 2u);
        EXPECT_EQ(snapshot.messages[1].bodyText, "how can I help?");
        // The core's own snapshot holds the new id, not only the value refresh returned.
        EXPECT_EQ(conv.conversationId(), id);
        std::vector<std::string> seen;
        for (int i = 0; i < 3; ++i)
            seen.push_back(describe(ClientHarness::nextEvent(stream)));
        EXPECT_EQ(seen, (std::vector<std::string>{"loading(loading-messages)", "snapshot",
                                                  "loading(idle)"}));
    }
    // The session stays the one the service opened, as stored.
    EXPECT_EQ(conv.h.onStrand([c = conv.h.core] { return call<"currentSession">(*c); }),
              conv.session);
}

// In every case only m2 varies; m1 and m3 always match the answer's conversation and must always
// be kept.
TEST(ClientConversationReadTest, MessagesOfAnotherSessionOrConversationAreLeftOut) {
    Conversation conv;
    const std::string sid = conv.session.sessionId;
    struct Case {
        const char* name;
        std::string answerConversation; // empty: the one the restore read
        // The middle message's conversation (empty: the answer's) and any further members.
        std::string conversationId;
        std::string extra;
        bool kept;
    };
    // Per these cases a message is kept only when its conversationId equals the answer's exactly
    // (letter case counts) and its sessionId, if present, is null or this session's text. With
    // duplicate sessionId members the last one decides.
    const Case cases[] = {
        {"its own conversation and no session", "", "", "", true},
        {"its own session", "", "", R"(,"sessionId":")" + sid + "\"", true},
        {"a null session", "", "", R"(,"sessionId":null)", true},
        {"another conversation", "", "c_other", "", false},
        {"the session's first conversation in a new one", "c_new", conv.cid, "", false},
        {"the conversation's id in other letter case", "c_new", "C_NEW", "", false},
        {"another session", "", "", R"(,"sessionId":"s_other")", false},
        {"a session id that is no text", "", "", R"(,"sessionId":7)", false},
        {"an empty session id", "", "", R"(,"sessionId":"")", false},
        {"the last of duplicate session ids counts", "", "",
         R"(,"sessionId":"s_other","sessionId":")" + sid + "\"", true},
        {"another session and conversation", "", "c_other", R"(,"sessionId":"s_other")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Falls back to the conversation the restore read unless the case names a new one, e.g.
        // "c_new", which then also becomes the default for the middle message.
        const std::string cid = c.answerConversation.empty() ? conv.cid : c.answerConversation;
        const std::string middle = c.conversationId.empty() ? cid : c.conversationId;
        conv.h.service.answerNext(
            200,
            answerOf(sid, cid,
                     {message(cid, R"("m1")", R"("first")"),
                      message(middle, R"("m2")", R"("card 4242 4242 4242 4242")", c.extra),
                      message(cid, R"("m3")", R"("third")")}),
            kJSON, conv.messagesRead);
        const VelmoraSnapshot snapshot = conv.h.run(call<"refresh">(*conv.h.core));
        std::vector<std::string> ids;
        for (const auto& m : snapshot.messages)
            ids.push_back(m.id);
        const std::vector<std::string> expected = c.kept
                                                      ? std::vector<std::string>{"m1", "m2", "m3"}
                                                      : std::vector<std::string>{"m1", "m3"};
        EXPECT_EQ(ids, expected);
        // The snapshot takes the answer's conversation id even when the middle message is left
        // out.
        EXPECT_EQ(snapshot.conversationId, cid);
    }
}

// An acceptance naming "s_other" is refused: its messageId is not recorded as the customer message
// id, and the outbox still holds one entry.
TEST(ClientConversationReadTest, AnAcceptanceNamingAnotherSessionIsNotAdopted) {
    Conversation conv;
    conv.h.service.answerNext(
        200, R"({"ok":true,"sessionId":"s_other","messageId":"m_9","status":"accepted"})", kJSON,
        FaultScope{"POST", "/api/widget/v1/sessions/" + conv.session.sessionId + "/"});
    auto error = expectVelmoraError([&] {
        conv.h.run(call<"sendMessage">(
            *conv.h.core, VelmoraMessageInput{"Where is my parcel?", {}, {}, {}, {}, {}}));
    });
    EXPECT_EQ(error.message(), "Velmora answered for another session.");
    EXPECT_NE(
        conv.h.onStrand([core = conv.h.core] { return call<"currentCustomerMessageId">(*core); }),
        "m_9");
    // Whether the message arrived is unknown: it stays queued for a flush.
    EXPECT_EQ(conv.h.run(conv.h.stores.outbox->load()).size(), 1u);
}

// Case by case, a fault inside one message either repairs that message or drops it alone; it never
// fails the read.
TEST(ClientConversationReadTest, OneBadMessageLeavesTheRestOfTheConversationReadable) {
    Conversation conv;
    const auto message = [&](const std::string& id, const std::string& bodyText,
                             const std::string& extra = "") {
        return conv.message(id, bodyText, extra);
    };
    // 600 opening brackets then 600 closing ones, which the case names describe as nesting past
    // the cap.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    struct Case {
        const char* name;
        std::string bad;
        // The ids read, and the text of the middle message when it is kept.
        std::vector<std::string> ids;
        std::string keptText;
    };
    // Bad text in bodyText is kept in repaired form, and faults in members that are not read are
    // ignored. A bad id, a fault in a read member such as attachments or commerceResult, a
    // non-object or a missing required field drops the message.
    const Case cases[] = {
        {"malformed UTF-8 in the text",
         message(R"("m2")", "\"caf\xC3(\xFF!\""),
         {"m1", "m2", "m3"},
         "caf\xEF\xBF\xBD(\xEF\xBF\xBD!"},
        {"a lone surrogate escape in the text",
         message(R"("m2")", R"("a\ud800b\udc00c")"),
         {"m1", "m2", "m3"},
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c"},
        {"a surrogate pair stays a pair",
         message(R"("m2")", R"("\ud83d\ude00")"),
         {"m1", "m2", "m3"},
         "\xF0\x9F\x98\x80"},
        {"a number out of range in an unread member",
         message(R"("m2")", R"("fine")", R"(,"score":1e400)"),
         {"m1", "m2", "m3"},
         "fine"},
        {"nesting past the cap in an unread member",
         message(R"("m2")", R"("fine")", ",\"trace\":" + deep),
         {"m1", "m2", "m3"},
         "fine"},
        {"malformed UTF-8 and a lone surrogate in unread members",
         message(R"("m2")", R"("fine")", ",\"x\":\"\xC0\",\"y\":\"\\udfff\""),
         {"m1", "m2", "m3"},
         "fine"},
        {"a numeric id", message("2", R"("text")"), {"m1", "m3"}, ""},
        {"malformed UTF-8 in the id", message("\"m\xC3\"", R"("text")"), {"m1", "m3"}, ""},
        {"a number out of range in a read member",
         message(R"("m2")", R"("text")", R"(,"attachments":[{"sizeBytes":1e400}])"),
         {"m1", "m3"},
         ""},
        {"nesting past the cap in a read member",
         message(R"("m2")", R"("text")", ",\"commerceResult\":" + deep),
         {"m1", "m3"},
         ""},
        {"not an object", "[1,2]", {"m1", "m3"}, ""},
        {"a required field missing",
         R"({"id":"m2","conversationId":")" + conv.cid +
             R"(","direction":"inbound","bodyText":"x"})",
         {"m1", "m3"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conv.h.service.answerNext(200,
                                  conv.answer({message(R"("m1")", R"("first")"), c.bad,
                                               message(R"("m3")", R"("third")")}),
                                  kJSON, conv.messagesRead);
        const VelmoraSnapshot snapshot = conv.h.run(call<"refresh">(*conv.h.core));
        std::vector<std::string> ids;
        for (const auto& m : snapshot.messages)
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids);
        // keptText is checked only when m2 survived; a dropped case leaves keptText empty.
        if (ids.size() == 3)
            EXPECT_EQ(snapshot.messages[1].bodyText, c.keptText);
        // The last message is always "third", showing that reading went on past the bad one.
        EXPECT_EQ(snapshot.messages.back().bodyText, "third");
    }
}

// Member names are texts: "author\u212Aind" (KELVIN SIGN for "K") is "authorKind", for the reader
// that keeps each message apart as for the strict one, and of two spellings the later counts.
TEST(ClientConversationReadTest, MembersInAnotherSpellingAreRead) {
    Conversation conv;
    // Swaps the plain authorKind member that conv.message always writes for the escaped spelling,
    // so find cannot miss.
    auto spelled = [&](const std::string& kind, const std::string& extra = "") {
        std::string m = conv.message(R"("m2")", R"("second")", extra);
        const std::string plain = R"("authorKind":"ai")";
        return m.replace(m.find(plain), plain.size(), R"("author\u212Aind":")" + kind + "\"");
    };
    struct Case {
        const char* name;
        std::string message;
        std::string authorKind;
    };
    // In the second case the plain name comes first with "ai" and the escaped spelling later with
    // "visitor", so "visitor" must win.
    const Case cases[] = {
        {"the Kelvin sign alone", spelled("teammate"), "teammate"},
        {"the Kelvin sign after the plain name",
         spelled("teammate", R"(,"authorKind":"ai","author\u212Aind":"visitor")"), "visitor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conv.h.service.answerNext(200, conv.answer({c.message}), kJSON, conv.messagesRead);
        const VelmoraSnapshot snapshot = conv.h.run(call<"refresh">(*conv.h.core));
        ASSERT_EQ(snapshot.messages.size(), 1u);
        EXPECT_EQ(snapshot.messages[0].authorKind, c.authorKind);
    }
}

// Unlike faults inside one message, every body below fails the whole refresh with the same
// invalid-shape error. These are: empty, an array, cut short, messages as an object, messages
// missing, a lone surrogate in support, a number out of range, a trailing comma and text after the
// object.
TEST(ClientConversationReadTest, FaultsOfTheEnvelopeStillFailTheRead) {
    Conversation conv;
    const std::string good = conv.message(R"("m1")", R"("first")");
    const std::string sid = conv.session.sessionId;
    const std::string cid = conv.cid;
    const std::string cases[] = {
        "",
        "[]",
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid +
            R"(","messages":[)" + good, // cut short
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid +
            R"(","messages":{}})",
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid + R"("})",
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid +
            R"(","messages":[],"support":{"state":"\ud800"}})",
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid +
            R"(","messages":[],"conversationRevision":1e400})",
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid +
            R"(","messages":[)" + good + ",]}", // a trailing comma
        R"({"ok":true,"sessionId":")" + sid + R"(","conversationId":")" + cid +
            R"(","messages":[)" + good + "]} x",
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body);
        conv.h.service.answerNext(200, body, kJSON, conv.messagesRead);
        auto error = expectVelmoraError([&] { conv.h.run(call<"refresh">(*conv.h.core)); });
        EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::http, 200, std::nullopt,
                                      "Velmora returned an invalid response shape."));
    }

    // A 2xx answer that says it failed is that failure, whole conversation beside it or not.
    for (const std::string& body :
         {std::string(R"({"ok":false,"error":{"code":"rate_limited","retryAfterSeconds":30}})"),
          R"({"ok":false,"sessionId":")" + sid + R"(","conversationId":")" + cid +
              R"(","messages":[)" + good + R"(],"error":{"code":"rate_limited",)" +
              R"("retryAfterSeconds":30}})"}) {
        SCOPED_TRACE(body);
        conv.h.service.answerNext(200, body, kJSON, conv.messagesRead);
        auto error = expectVelmoraError([&] { conv.h.run(call<"refresh">(*conv.h.core)); });
        EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::rateLimited, 200, 30, "rate_limited"));
    }
}

} // namespace
} // namespace velmora::testing
