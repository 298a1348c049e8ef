/*
 * Checks the attachment rules without a service: which draft sets pass validateAttachments, how a
 * kind and a MIME type follow from a type or file name, how granted upload intents are matched to
 * announced client ids, when an intent counts as expired, how host descriptors are decoded, and
 * how local and host files are read. Most tests are tables whose rows name the failure they
 * expect. The helpers draft and failureOf let each row be a plain value, and LocalFileTest gives
 * each file test its own scratch tree, which it removes afterwards.
 */
#include "detail/rules/attachment_rules.hpp"
#include "detail/time/date_time.hpp"
#include "velmora/attachment_file.hpp"
#include "velmora/error.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace velmora::testing {
namespace {

using detail::attachmentKind;
using detail::validateAttachments;

// Fills the data with `bytes` copies of 0x41, so size is the only thing that differs between rows
// of the same type; the name defaults to "file.bin" and passes every name rule.
VelmoraAttachmentDraft draft(std::string id, std::string mime, std::string kind, std::size_t bytes,
                             std::string name = "file.bin") {
    return VelmoraAttachmentDraft({.id = std::move(id),
                                   .fileName = std::move(name),
                                   .mimeType = std::move(mime),
                                   .kind = std::move(kind),
                                   .data = Data(bytes, 0x41)});
}

// Yields nullopt when validation passes, else the code and message of the thrown VelmoraError, so
// a row can compare its expectation with one EXPECT_EQ; any other exception type escapes and fails
// the test.
std::optional<std::pair<VelmoraErrorCode, std::string>>
failureOf(const std::vector<VelmoraAttachmentDraft>& drafts) {
    try {
        validateAttachments(drafts);
        return std::nullopt;
    } catch (const VelmoraError& e) {
        return std::pair{e.code(), e.message()};
    }
}

// The rows pin the limits: five drafts pass and six fail on count; five drafts of 2 MiB
// (10,485,760 bytes in all) pass and one byte more fails; a single image may hold 5,242,880 bytes
// but not 5,242,881, which has its own message; a single video of 8 MiB passes.
TEST(AttachmentRulesTest, DraftSetsAgainstTheLimits) {
    const auto policy = std::pair{VelmoraErrorCode::payloadTooLarge,
                                  std::string("Attachment policy limits were exceeded.")};
    const auto metadata =
        std::pair{VelmoraErrorCode::fieldInvalid, std::string("Attachment metadata is invalid.")};
    const auto image =
        std::pair{VelmoraErrorCode::payloadTooLarge, std::string("Image attachment is too large.")};
    // 2 × 1,048,576, so five such drafts total exactly 10,485,760 bytes.
    const std::size_t twoMiB = 2'097'152;
    struct Case {
        const char* name;
        std::vector<VelmoraAttachmentDraft> drafts;
        std::optional<std::pair<VelmoraErrorCode, std::string>> failure;
    };
    // six breaks only the count limit, fiveFull sits exactly on the total limit and fiveOver is
    // one byte past it.
    std::vector<VelmoraAttachmentDraft> six, fiveFull, fiveOver;
    for (int i = 0; i < 6; ++i)
        six.push_back(draft("d" + std::to_string(i), "text/plain", "text", 1));
    // (i == 4) adds one byte to the last draft only, so fiveOver totals 10,485,761 bytes while
    // each of the first four stays at exactly 2 MiB.
    for (int i = 0; i < 5; ++i) {
        fiveFull.push_back(draft("d" + std::to_string(i), "video/mp4", "video", twoMiB));
        // The last one oversized alone would be a metadata fault; the total is checked first.
        fiveOver.push_back(draft("d" + std::to_string(i), "video/mp4", "video", twoMiB + (i == 4)));
    }
    // The type is compared without regard to case ("IMAGE/PNG" is an image); the kind must agree
    // with the type; image/svg+xml is text; application/pdf is refused under kind "text"; names
    // run 1 to 180 characters without slashes; a file must hold at least one byte. Ids count as
    // equal when their composed and decomposed spellings match, but not when they differ only in
    // case.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"six tiny", six, policy},
        {"ten MiB in five", fiveFull, std::nullopt},
        {"one byte over in all", fiveOver, policy},
        {"capital image type", {draft("a", "IMAGE/PNG", "image", 10)}, std::nullopt},
        {"image kind for text", {draft("a", "text/plain", "image", 10)}, metadata},
        {"unknown kind", {draft("a", "text/plain", "file", 10)}, metadata},
        {"pdf must be pdf", {draft("a", "application/pdf", "text", 10)}, metadata},
        {"svg is text", {draft("a", "image/svg+xml", "text", 10)}, std::nullopt},
        {"image at 5 MiB", {draft("a", "image/png", "image", 5'242'880)}, std::nullopt},
        {"image over 5 MiB", {draft("a", "image/png", "image", 5'242'881)}, image},
        {"video of 8 MiB", {draft("a", "video/mp4", "video", 8'388'608)}, std::nullopt},
        {"empty file", {draft("a", "text/plain", "text", 0)}, metadata},
        {"180 characters",
         {draft("a", "text/plain", "text", 1, std::string(180, 'n'))},
         std::nullopt},
        {"181 characters", {draft("a", "text/plain", "text", 1, std::string(181, 'n'))}, metadata},
        {"slash", {draft("a", "text/plain", "text", 1, "a/b")}, metadata},
        {"backslash", {draft("a", "text/plain", "text", 1, "a\\b")}, metadata},
        {"empty name", {draft("a", "text/plain", "text", 1, "")}, metadata},
        {"repeated id",
         {draft("a", "text/plain", "text", 1), draft("a", "video/mp4", "video", 9, "x.mp4")},
         metadata},
        {"one id in two spellings",
         {draft("caf\u00E9", "text/plain", "text", 1),
          draft("cafe\u0301", "text/plain", "text", 1)},
         metadata},
        {"ids that differ in case",
         {draft("a", "text/plain", "text", 1), draft("A", "text/plain", "text", 1)},
         std::nullopt},
        // The type goes into the upload's Content-Type header.
        {"type with LF", {draft("a", "text/plain\nX-Evil: 1", "text", 1)}, metadata},
        {"type with CR", {draft("a", "text/plain\r", "text", 1)}, metadata},
        {"type with NUL", {draft("a", std::string("text/plain\0x", 12), "text", 1)}, metadata},
    };
    // The row name is streamed into the message so a failing row can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.drafts), c.failure) << c.name;
}

// attachmentKind is decided by the type alone: an empty type gives "text" even for a .pdf name,
// and image/heic, which is not among the accepted image types, is also "text". mimeTypeForFileName
// ignores the case of the extension, maps .apng to image/png, and gives text/plain for unknown
// extensions or none.
TEST(AttachmentRulesTest, KindsAndTypesByName) {
    EXPECT_EQ(attachmentKind("image/webp", "x"), "image");
    EXPECT_EQ(attachmentKind("image/heic", "x.heic"), "text");
    EXPECT_EQ(attachmentKind("VIDEO/WEBM", "x"), "video");
    EXPECT_EQ(attachmentKind("", "x.pdf"), "text");
    const std::pair<const char*, const char*> names[] = {
        {"a.png", "image/png"},   {"a.apng", "image/png"},  {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"}, {"a.gif", "image/gif"},   {"a.webp", "image/webp"},
        {"a.mp4", "video/mp4"},   {"a.webm", "video/webm"}, {"a.pdf", "application/pdf"},
        {"a.csv", "text/csv"},    {"a.txt", "text/plain"},  {"notes.md", "text/plain"},
        {"README", "text/plain"}};
    for (const auto& [name, type] : names)
        EXPECT_EQ(detail::mimeTypeForFileName(name), type) << name;
}

// Only the text after the last dot counts, even when that dot starts the name (".png") or when
// more than one dot leads it ("..webm"). A trailing dot leaves an empty extension, so "a.png." and
// "." fall back to text/plain, and so does the unknown "gz" in "a.tar.gz".
TEST(AttachmentRulesTest, TheExtensionIsWhatFollowsTheLastDot) {
    const std::pair<const char*, const char*> names[] = {{".png", "image/png"},
                                                         {".PDF", "application/pdf"},
                                                         {"..webm", "video/webm"},
                                                         {"report.v2.pdf", "application/pdf"},
                                                         {"photo.png.txt", "text/plain"},
                                                         {"a.tar.gz", "text/plain"},
                                                         {"a.png.", "text/plain"},
                                                         {".", "text/plain"},
                                                         {"", "text/plain"}};
    for (const auto& [name, type] : names)
        EXPECT_EQ(detail::mimeTypeForFileName(name), type) << '"' << name << '"';
}

// The attachment id is "att-" followed by the client id, so every entry in the returned table
// shows which intent it came from; the expiry lies far in the future, so expiry never decides a
// row here.
VelmoraAttachmentUploadIntent intent(std::string clientId) {
    return {clientId, "att-" + clientId, "u", "t", "2030-01-01T00:00:00Z"};
}

TEST(AttachmentRulesTest, GrantedIntentsMatchTheAnnouncedFiles) {
    // The result is keyed by the announced client id.
    auto table = detail::validateAttachmentIntents({intent("a"), intent("b")}, {"a", "b"});
    EXPECT_EQ(table.at("b").attachmentId, "att-b");
    // Client ids are texts: an id answered in another spelling is the id announced, found under
    // the spelling it was announced in.
    const std::string composed = "caf\u00E9", decomposed = "cafe\u0301";
    // Announced composed and answered decomposed: the table holds the entry under the composed
    // key, while attachmentId keeps the spelling the service sent.
    table = detail::validateAttachmentIntents({intent(decomposed), intent("a")}, {composed, "a"});
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(composed).attachmentId, "att-" + decomposed);
    // Against {a, b, c}: a missing id is "incomplete"; a repeated id is "duplicate" even when
    // another id is also missing, so duplicates are checked first; an id that was never announced,
    // such as "d", "C" or the decomposed "café" with c missing, also reads as "incomplete", and
    // two spellings of one id count as a duplicate.
    const struct {
        std::vector<VelmoraAttachmentUploadIntent> intents;
        std::string message;
    } cases[] = {
        {{intent("a"), intent("b")}, "Velmora returned incomplete attachment intents."},
        {{intent("a"), intent("a"), intent("b")}, "Velmora returned duplicate attachment intents."},
        {{intent("a"), intent("b"), intent("c"), intent("d")},
         "Velmora returned incomplete attachment intents."},
        {{intent("a"), intent(composed), intent("b"), intent(decomposed)},
         "Velmora returned duplicate attachment intents."},
        {{intent("a"), intent("b"), intent(decomposed)},
         "Velmora returned incomplete attachment intents."},
        {{intent("a"), intent("b"), intent("c"), intent("C")},
         "Velmora returned incomplete attachment intents."},
    };
    // Each row must throw an http-coded error that carries no status, because the fault lies in
    // the content of the answer and not in its HTTP status; ADD_FAILURE names the message that was
    // expected when a row is accepted.
    for (const auto& c : cases) {
        try {
            detail::validateAttachmentIntents(c.intents, {"a", "b", "c"});
            ADD_FAILURE() << c.message;
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.code(), VelmoraErrorCode::http);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.status(), std::nullopt);
        }
    }
}

// A time that cannot be parsed ("soon", empty) counts as expired, fractional seconds are accepted,
// and a past time is expired.
TEST(AttachmentRulesTest, IntentExpiry) {
    const auto now = std::chrono::system_clock::now();
    EXPECT_FALSE(detail::isAttachmentIntentExpired("2030-01-01T00:00:00Z", now));
    EXPECT_FALSE(detail::isAttachmentIntentExpired("2030-01-01T00:00:00.123Z", now));
    EXPECT_TRUE(detail::isAttachmentIntentExpired("2020-01-01T00:00:00Z", now));
    EXPECT_TRUE(detail::isAttachmentIntentExpired("soon", now));
    EXPECT_TRUE(detail::isAttachmentIntentExpired("", now));
    // A year no Date can hold is no expiry at all, however far ahead it seems.
    EXPECT_TRUE(detail::isAttachmentIntentExpired("1013-01-01T09:00:00Z", now));
    EXPECT_TRUE(detail::isAttachmentIntentExpired("9999-01-01T00:00:00Z", now));
    // Expiring exactly now counts as expired.
    const auto whole = std::chrono::floor<std::chrono::seconds>(now);
    // A time equal to `now` counts as expired, here checked at the epoch itself.
    EXPECT_TRUE(
        detail::isAttachmentIntentExpired("1970-01-01T00:00:00Z", Date(std::chrono::seconds(0))));
    // whole is `now` floored to seconds, so the formatted text parses back to exactly the instant
    // passed as now. Unfloored, the sub-second part of now would put it after the parsed time, and
    // the row would test an ordinary past time rather than the equal case.
    EXPECT_TRUE(detail::isAttachmentIntentExpired(detail::formatInternetDateTime(whole), whole));
}

// Decoding lowercases mimeType ("Application/PDF" becomes "application/pdf"), keeps fileName as
// sent, turns the JSON number 12.0 into the integer 12 and takes kind "pdf" for a PDF.
TEST(AttachmentRulesTest, HostDescriptorsAreReadStrictly) {
    const JSONValue::Object good{{"clientId", JSONValue("c1")},
                                 {"fileName", JSONValue("a.PDF")},
                                 {"mimeType", JSONValue("Application/PDF")},
                                 {"sizeBytes", JSONValue(12.0)},
                                 {"kind", JSONValue("pdf")}};
    auto decoded = detail::decodeAttachmentDescriptor(good);
    EXPECT_EQ(decoded,
              (detail::VelmoraAttachmentDescriptor{"c1", "a.PDF", "application/pdf", 12, "pdf"}));
    // with and without each copy `good` and change a single key, so each bad object differs from a
    // descriptor that decodes in one field only, and the refusal can only come from that field.
    auto with = [&](std::string key, JSONValue value) {
        auto copy = good;
        copy.insert_or_assign(std::move(key), std::move(value));
        return copy;
    };
    auto without = [&](const std::string& key) {
        auto copy = good;
        copy.erase(key);
        return copy;
    };
    // In order: an unknown key, a missing key, a fractional size, a zero size, one byte over 10
    // MiB, a size sent as a string, a kind that contradicts the type, a slash in the name, an
    // empty client id, a tab in the client id, and a 129-character type. All must give the same
    // message.
    const JSONValue::Object bad[] = {with("extra", JSONValue(true)),
                                     without("kind"),
                                     with("sizeBytes", JSONValue(1.5)),
                                     with("sizeBytes", JSONValue(0.0)),
                                     with("sizeBytes", JSONValue(10'485'761.0)),
                                     with("sizeBytes", JSONValue("12")),
                                     with("kind", JSONValue("text")),
                                     with("fileName", JSONValue("a/b.pdf")),
                                     with("clientId", JSONValue("")),
                                     with("clientId", JSONValue("a\tb")),
                                     with("mimeType", JSONValue(std::string(129, 'x')))};
    for (const auto& object : bad) {
        try {
            detail::decodeAttachmentDescriptor(object);
            ADD_FAILURE() << "accepted";
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.message(), "Attachment descriptor is invalid.");
        }
    }
}

/// A scratch directory standing for the home directory, with a sibling outside it.
class LocalFileTest : public ::testing::Test {
protected:
    // The root is named from the process id and the test name, so parallel processes and separate
    // tests never share a tree; remove_all first clears whatever an earlier interrupted run left
    // behind.
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("velmora-local-file-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        home = root / "home";
        std::filesystem::create_directories(home / "docs");
        std::filesystem::create_directories(root / "outside");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Opens in binary mode and truncates, so the file holds exactly `bytes` without newline
    // translation, and an empty view makes an empty file.
    static void write(const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Prefixing an absolute path gives a file URL with an empty host, the only host form the
    // accepted rows use.
    std::string uri(const std::string& path) const { return "file://" + path; }

    // Returns nullopt on success, else the error message; afterOpen is passed through to
    // readLocalFile unchanged and is empty by default.
    std::optional<std::string> failure(const std::string& fileUri,
                                       const std::function<void(int)>& afterOpen = {}) {
        try {
            detail::readLocalFile(fileUri, home.string(), afterOpen);
            return std::nullopt;
        } catch (const VelmoraError& e) {
            return e.message();
        }
    }

    std::filesystem::path root;
    std::filesystem::path home;
};

// The name comes from the last path component, and the type from its extension regardless of case.
TEST_F(LocalFileTest, ReadsARegularFileInsideHome) {
    write(home / "docs" / "Report.PDF", "%PDF-1");
    auto file = detail::readLocalFile(uri((home / "docs" / "Report.PDF").string()), home.string());
    EXPECT_EQ(file.data, (Data{'%', 'P', 'D', 'F', '-', '1'}));
    EXPECT_EQ(file.fileName, "Report.PDF");
    EXPECT_EQ(file.mimeType, "application/pdf");
    // Dot-dot segments that lead back inside are fine.
    auto back = detail::readLocalFile(uri((home / "docs" / ".." / "docs" / "Report.PDF").string()),
                                      home.string());
    EXPECT_EQ(back.data, file.data);
}

// Every refusal falls into one of two messages. "Unreadable" covers a symlink to a file outside
// home, a path through a symlinked directory, a lexical ".." that leaves home, an empty file, a
// directory, a missing file, a file one byte over 10 MiB and home itself. "Not a file URL" covers
// another scheme, text that is no URL and a URL with a host.
TEST_F(LocalFileTest, RefusesWhatIsNotASafeRegularFileInsideHome) {
    const std::string unreadable = "Attachment fileUri is unreadable or outside the app container.";
    const std::string notFile = "Attachment fileUri must be a local file URL.";
    write(root / "outside" / "secret.txt", "secret");
    write(home / "empty.txt", "");
    write(home / "ok.txt", "ok");
    std::filesystem::create_symlink(root / "outside" / "secret.txt", home / "escape.txt");
    std::filesystem::create_directory(home / "folder");
    std::filesystem::create_symlink(root / "outside", home / "linkdir");
    // 10,485,761 bytes, one more than 10 MiB.
    write(home / "big.bin", std::string(10'485'761, 'x'));

    const std::pair<std::string, std::string> cases[] = {
        {uri((home / "escape.txt").string()), unreadable},
        {uri((home / "linkdir" / "secret.txt").string()), unreadable},
        {uri((home / ".." / "outside" / "secret.txt").string()), unreadable},
        {uri((home / "empty.txt").string()), unreadable},
        {uri((home / "folder").string()), unreadable},
        {uri((home / "missing.txt").string()), unreadable},
        {uri((home / "big.bin").string()), unreadable},
        {uri(home.string()), unreadable},
        {"https://example.com/ok.txt", notFile},
        {"not a url", notFile},
        {"file://other-host" + (home / "ok.txt").string(), notFile},
    };
    for (const auto& [fileUri, message] : cases)
        EXPECT_EQ(failure(fileUri), message) << fileUri;
}

// A file caught mid-write is a passing failure, like a dropped connection: the next read of
// the finished file succeeds. Both ways of naming a file, shrinking and growing.
TEST_F(LocalFileTest, AFileThatChangesWhileReadIsAPassingNetworkFailure) {
    // Three files are sized so each callback changes the length: 4096 down to 100, 10 up to 50,
    // and 4096 down to 1.
    write(home / "shrinks.txt", std::string(4096, 'a'));
    write(home / "grows.txt", std::string(10, 'a'));
    write(home / "host-shrinks.txt", std::string(4096, 'a'));
    // Each callback changes its file once the read has opened it. The read must then report a
    // network-coded error with no status, the same kind a retry is expected to clear.
    const struct {
        const char* name;
        std::function<detail::LocalFile()> read;
    } cases[] = {
        {"by URL, shrinks",
         [&] {
             return detail::readLocalFile(
                 uri((home / "shrinks.txt").string()), home.string(),
                 [&](int) { std::filesystem::resize_file(home / "shrinks.txt", 100); });
         }},
        {"by URL, grows",
         [&] {
             return detail::readLocalFile(
                 uri((home / "grows.txt").string()), home.string(),
                 [&](int) { write(home / "grows.txt", std::string(50, 'b')); });
         }},
        {"by host path, shrinks",
         [&] {
             return detail::readHostFile(home / "host-shrinks.txt", [&](int) {
                 std::filesystem::resize_file(home / "host-shrinks.txt", 1);
             });
         }},
    };
    // ADD_FAILURE marks any read that returns normally; only a VelmoraError with the expected
    // code, status and message counts as success.
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.name << ": a file that changed was read";
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.code(), VelmoraErrorCode::network) << c.name;
            EXPECT_EQ(e.status(), std::nullopt) << c.name;
            EXPECT_EQ(e.message(), "Attachment changed while it was being read.") << c.name;
        }
    }
    // Once the writer is done the same file reads whole.
    EXPECT_EQ(detail::readHostFile(home / "host-shrinks.txt").data, Data{'a'});
}

// A host's own file by path: no home container, the same safe open and size rules.
TEST_F(LocalFileTest, ReadsAHostFileByPathIntoADraft) {
    // The symlink is followed: a read through home/latest gives the target's name "Photo.JPG", not
    // the link's name, with the type and kind taken from the JPG extension.
    write(root / "outside" / "Photo.JPG", "jpeg-bytes");
    std::filesystem::create_symlink(root / "outside" / "Photo.JPG", home / "latest");
    // Both the direct path and the link must produce the same draft, and that draft must pass
    // validateAttachments unchanged.
    for (const auto& path : {root / "outside" / "Photo.JPG", home / "latest"}) {
        auto draft = readAttachmentFile(path);
        EXPECT_EQ(draft.fileName, "Photo.JPG") << path;
        EXPECT_EQ(draft.mimeType, "image/jpeg");
        EXPECT_EQ(draft.kind, "image");
        EXPECT_EQ(draft.data, (Data{'j', 'p', 'e', 'g', '-', 'b', 'y', 't', 'e', 's'}));
        EXPECT_NO_THROW(validateAttachments({draft}));
    }
    // Each read is a file of its own to the service.
    EXPECT_NE(readAttachmentFile(home / "latest").id, readAttachmentFile(home / "latest").id);
}

// A file system names a file with bytes, a draft with text: bytes that are no text are
// replaced where the file is read, and a draft that still holds them is never stored or sent.
TEST_F(LocalFileTest, AFileNamedWithBytesThatAreNoTextGivesADraftNamedWithText) {
    // Each lone \xe9 byte is not valid UTF-8, so the draft's name carries U+FFFD in its place,
    // exactly as attachmentFileNameText produces it.
    write(home / "r\xe9sum\xe9.pdf", "pdf-bytes");
    auto draft = readAttachmentFile(home / "r\xe9sum\xe9.pdf");
    EXPECT_EQ(draft.fileName, "r\uFFFDsum\uFFFD.pdf");
    EXPECT_EQ(draft.fileName, attachmentFileNameText("r\xe9sum\xe9.pdf"));
    EXPECT_EQ(draft.mimeType, "application/pdf");
    EXPECT_NO_THROW(validateAttachments({draft}));

    // Putting the raw bytes back into the name makes validation refuse the draft with
    // fieldInvalid.
    draft.fileName = "r\xe9sum\xe9.pdf";
    try {
        validateAttachments({draft});
        ADD_FAILURE() << "a name of bytes that are no text was accepted";
    } catch (const VelmoraError& e) {
        EXPECT_EQ(e,
                  VelmoraError(VelmoraErrorCode::fieldInvalid, "Attachment metadata is invalid."));
    }
}

// Each row must throw the same fieldInvalid error: a missing file, an empty file, 10,485,761
// bytes, a dangling symlink, a directory, an empty path and a path with an embedded NUL. The
// string constructor with length 3 keeps that NUL inside the path.
TEST_F(LocalFileTest, RefusesAHostPathThatIsNotANonEmptyRegularFileUpTo10MiB) {
    write(home / "empty.txt", "");
    write(home / "big.bin", std::string(10'485'761, 'x'));
    std::filesystem::create_symlink(home / "missing.txt", home / "dangling");
    const std::filesystem::path cases[] = {home / "missing.txt",
                                           home / "empty.txt",
                                           home / "big.bin",
                                           home / "dangling",
                                           home / "docs",
                                           std::filesystem::path(),
                                           std::filesystem::path(std::string("a\0b", 3))};
    for (const auto& path : cases) {
        try {
            readAttachmentFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.code(), VelmoraErrorCode::fieldInvalid) << path;
            EXPECT_EQ(e.message(), "Attachment file is unreadable, empty or over 10 MiB.") << path;
        }
    }
}

} // namespace
} // namespace velmora::testing
