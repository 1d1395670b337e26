/*
 * Tests the client side of updating: naming and removing the old and new program files,
 * check_for_update against a local HttpServer, the timeouts each request sets, the size, hash and
 * kind checks in download_update, the rename swap with rollback in install_update, and
 * UpdatePage's background check. UpdateServer makes a fresh key pair for each test and signs
 * manifests that point at the server's /app.exe. Tests script replies with server.on and read what
 * was sent back through server.requests(). FakeHttp stands in for the network only where request
 * settings are checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "core/fs.hpp"
#include "online/fake_http.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "update/update.hpp"
#include "update/update_page.hpp"

using qm::test::HttpServer;
using qm::test::ScriptedResponse;
using testing::StartsWith;

namespace qm {
namespace {

TEST(OldExeCleanup, PathAndRemoval) {
    // The extension becomes .exe.old or .exe.new, so a name without one, as on /opt/quellmark,
    // gains .exe.old.
    EXPECT_EQ(old_exe_path(path_from_utf8("C:/Tools/app.exe")), path_from_utf8("C:/Tools/app.exe.old"));
    EXPECT_EQ(new_exe_path(path_from_utf8("C:/Tools/app.exe")), path_from_utf8("C:/Tools/app.exe.new"));
    EXPECT_EQ(old_exe_path(path_from_utf8("/opt/quellmark")), path_from_utf8("/opt/quellmark.exe.old"));

    test::TempDir dir;
    auto old = dir.write("app.exe.old", "stale");
    // The stale file is gone after the call returns.
    remove_old_exe(old, 20, 1);
    EXPECT_FALSE(path_exists(old));
    // Nothing there: ends at once.
    remove_old_exe(dir / "gone.exe.old", 20, 10000);
}

class UpdateServer : public testing::Test {
protected:
    HttpServer server;
    std::shared_ptr<HttpClient> client = make_http_client();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];

    // A fresh key pair per test; sodium_init must succeed first.
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    std::string key_hex() const { return hex_encode(std::string_view(reinterpret_cast<const char*>(pk), sizeof pk)); }
    Manifest signed_manifest(const std::string& version, const std::string& exe) {
        // Hash and size come from the given exe, so the download checks pass unless a test changes
        // them. The signature is empty until sign_manifest fills it.
        Manifest m{version, server.url("/app.exe"), hex_encode(sha256_bytes(exe)), exe.size(), "notes", "2024-01-01", ""};
        m.signature = sign_manifest(m, std::string_view(reinterpret_cast<const char*>(sk), sizeof sk));
        return m;
    }
    // Always uses this fixture's public key and the server's /latest.json. An empty optional means
    // no newer version.
    Result<std::optional<Manifest>> check() { return check_for_update(*client, server.url("/latest.json"), key_hex()); }
};

TEST_F(UpdateServer, CheckOutcomes) {
    // A server that answered was reached: what its answer means, and what to do. A gateway
    // saying the server is away is told as the sign-in page tells it.
    const std::pair<int, std::string> answers[] = {
        {404, "the update server has no update information at this address (HTTP 404) - check the update address "
              "(update_url in config.toml)"},
        {403, "the update server refused the request (HTTP 403) - check the update address (update_url in config.toml)"},
        {500, "the update server failed to answer (HTTP 500) - try again later"},
        {502, "the update server is unavailable right now (HTTP 502) - try again later"},
        {503, "the update server is unavailable right now (HTTP 503) - try again later"},
        {504, "the update server is unavailable right now (HTTP 504) - try again later"},
    };
    // 404 is not scripted: the server answers unknown paths with 404. Each later status replaces
    // the previous reply.
    for (const auto& [status, said] : answers) {
        if (status != 404) server.on("/latest.json", ScriptedResponse{status, {}, "<html>no</html>"});
        EXPECT_EQ(check().error().display(), said);
    }
    // Nobody answering is told as such.
    auto nobody = check_for_update(*client, "http://127.0.0.1:1/latest.json", key_hex());
    ASSERT_FALSE(nobody.ok());
    EXPECT_THAT(nobody.error().display(), StartsWith("couldn't reach the update server: "));

    Manifest newer = signed_manifest("0.3.0", "MZ new");
    server.on("/latest.json", ScriptedResponse{200, {}, manifest_to_json(newer)});
    auto found = check();
    ASSERT_TRUE(found.ok()) << found.error().display();
    ASSERT_TRUE(found.value().has_value());
    EXPECT_EQ(*found.value(), newer);
    // The client sends the running version in its User-Agent.
    EXPECT_EQ(server.requests().back().header("User-Agent"), "Quellmark/0.2.0");

    // Same version: up to date without looking at the signature.
    Manifest same = signed_manifest("0.2.0", "MZ");
    same.signature = "garbage";
    server.on("/latest.json", ScriptedResponse{200, {}, manifest_to_json(same)});
    auto up_to_date = check();
    ASSERT_TRUE(up_to_date.ok()) << up_to_date.error().display();
    EXPECT_FALSE(up_to_date.value().has_value());

    // Changing the notes after signing breaks the signature.
    newer.notes = "tampered";
    server.on("/latest.json", ScriptedResponse{200, {}, manifest_to_json(newer)});
    EXPECT_EQ(check().error().display(), "update signature is invalid - refusing to install");

    // A manifest holding only a version fails to parse, and the parse error gets this prefix.
    server.on("/latest.json", ScriptedResponse{200, {}, "{\"version\":\"9.0.0\"}"});
    EXPECT_THAT(check().error().display(), StartsWith("update manifest is malformed: "));

    // A body that isn't valid UTF-8 JSON is refused.
    server.on("/latest.json", ScriptedResponse{200, {}, "\xff\xfe"});
    EXPECT_FALSE(check().ok());

    // An oversize body is the client's description alone.
    server.on("/latest.json", ScriptedResponse{200, {}, std::string(kMaxManifestBytes + 1, ' ')});
    EXPECT_EQ(check().error().display(), "the reply is longer than 1048576 bytes");
}

// Results are discarded; only the request settings recorded by FakeHttp are checked.
TEST(UpdateRequests, NeitherFetchWaitsForeverOnASilentServer) {
    test::FakeHttp http;
    http.reply(200, "{}");
    (void)check_for_update(http, "https://example.test/latest.json", "");
    http.reply(200, "MZ");
    (void)download_update(http, Manifest{"0.3.0", "https://example.test/q.exe", "", 2, "", "", ""}, nullptr);
    ASSERT_EQ(http.requests().size(), 2u);
    // Both fetches follow redirects.
    for (const HttpRequest& r : http.requests()) EXPECT_TRUE(r.follow_redirects);
    // The manifest is small: one limit for the whole fetch. A download may take long, but not
    // at a trickle.
    EXPECT_EQ(http.requests()[0].total_timeout, std::chrono::seconds(30));
    EXPECT_EQ(http.requests()[0].rate_floor, std::nullopt);
    EXPECT_EQ(http.requests()[1].total_timeout, std::nullopt);
    // The download has no total limit, only a rate floor with a 30-second window.
    EXPECT_EQ(http.requests()[1].rate_floor, (RateFloor{1024, std::chrono::seconds(30)}));
}

TEST_F(UpdateServer, DownloadChecksSizeHashAndKind) {
    // The exe begins with MZ. At the end the progress counter must equal the full byte count.
    const std::string exe = "MZ" + std::string(150000, 'p');
    Manifest m = signed_manifest("0.3.0", exe);
    server.on("/app.exe", ScriptedResponse{200, {}, exe});
    DownloadProgress progress = std::make_shared<std::atomic<uint64_t>>(0);
    auto ok = download_update(*client, m, progress);
    ASSERT_TRUE(ok.ok()) << ok.error().display();
    EXPECT_EQ(ok.value(), exe);
    EXPECT_EQ(progress->load(), exe.size());

    // The hash compares without regard to case, so an upper-case hash still matches.
    Manifest upper = m;
    upper.sha256 = m.sha256;
    for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(download_update(*client, upper, progress).ok());

    auto error_of = [&](const Manifest& man) {
        auto r = download_update(*client, man, progress);
        return r.ok() ? std::string("ok") : r.error().display();
    };
    size_t before = server.requests().size();
    Manifest huge = m;
    // 209715201 is 200 × 1024 × 1024 + 1. It is refused from the manifest alone, so no request is
    // made.
    huge.size = 209715201;
    EXPECT_EQ(error_of(huge), "update is unexpectedly large");
    EXPECT_EQ(server.requests().size(), before);  // refused before any request

    Manifest smaller = m;
    smaller.size = exe.size() - 1;
    // The message gives the bytes received, then the bytes expected.
    EXPECT_EQ(error_of(smaller), fmt::format("downloaded update has the wrong size ({} of {} bytes)", exe.size(), exe.size() - 1));

    Manifest other_hash = m;
    other_hash.sha256 = std::string(64, '0');
    EXPECT_EQ(error_of(other_hash), "downloaded update doesn't match its signed hash - refusing to install");

    server.on("/empty", ScriptedResponse{200, {}, ""});
    // The empty body matches its signed size and hash, yet it is refused as not a program.
    Manifest empty = signed_manifest("0.3.0", "");
    empty.url = server.url("/empty");
    EXPECT_EQ(error_of(empty), "downloaded update is not a Windows program");

    Manifest gone = m;
    gone.url = server.url("/gone.exe");
    // A missing download gets its own 404 wording, unlike the manifest's.
    EXPECT_EQ(error_of(gone), "downloading the update failed: the update server has no file at the address the "
                              "update names (HTTP 404) - try again later");
    server.on("/away.exe", ScriptedResponse{503, {}, ""});
    Manifest away = m;
    away.url = server.url("/away.exe");
    EXPECT_EQ(error_of(away),
              "downloading the update failed: the update server is unavailable right now (HTTP 503) - try again later");
}

// A stale .old is replaced by the running program, the new bytes take its name, and no .new file
// remains.
TEST(InstallUpdate, SwapsTheExecutableAndRollsBack) {
    test::TempDir dir;
    auto exe = dir.write("app.exe", "old program");
    dir.write("app.exe.old", "stale");
    ASSERT_TRUE(install_update("MZ new program", exe).ok());
    EXPECT_EQ(read_file(exe).value(), "MZ new program");
    EXPECT_EQ(read_file(dir / "app.exe.old").value(), "old program");
    EXPECT_FALSE(path_exists(dir / "app.exe.new"));

    // The running program missing: moving it aside fails, the new file is removed.
    auto missing = dir / "gone.exe";
    // Moving the missing program aside fails, and the .new file already written is removed.
    auto r = install_update("MZ", missing);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().display(), StartsWith("couldn't move the running program aside: "));
    EXPECT_FALSE(path_exists(dir / "gone.exe.new"));

    // Neither version can be put back under the program's name: the error says where it is.
    auto held = dir.write("held.exe", "old program");
    // Rename function that fails every move onto held.exe. Putting the new version in place fails,
    // and so does moving the old one back, so the old program stays only as held.exe.old.
    auto refuse_name = [&](const std::filesystem::path& from, const std::filesystem::path& to) -> Status {
        if (to == held) return Error("Access is denied. (os error 5)");
        return rename_path(from, to);
    };
    auto both = install_update("MZ", held, refuse_name);
    ASSERT_FALSE(both.ok());
    EXPECT_THAT(both.error().display(),
                StartsWith(fmt::format("couldn't put the new version in place, nor the old one back (Access is denied. (os "
                                       "error 5)) - Quellmark now exists only as {}; rename it to held.exe to start it: ",
                                       path_display(dir / "held.exe.old"))));
    EXPECT_EQ(read_file(dir / "held.exe.old").value(), "old program");
    EXPECT_FALSE(path_exists(dir / "held.exe.new"));

    // A folder that can't take the new file.
    auto nowhere = dir / "no-such-folder" / "app.exe";
    // The .new file can't be written because the folder doesn't exist.
    auto w = install_update("MZ", nowhere);
    ASSERT_FALSE(w.ok());
    EXPECT_THAT(w.error().display(), StartsWith(fmt::format("can't write next to {} - move Quellmark to a folder you can write to: ",
                                                            path_display(nowhere))));
}

TEST_F(UpdateServer, CheckJobReportsThroughThePage) {
    UpdatePage page;
    const UpdateLink link{UpdateEnv{client, key_hex()}, server.url("/latest.json"), nullptr, {}};
    Manifest newer = signed_manifest("1.0.0", "MZ");
    server.on("/latest.json", ScriptedResponse{200, {}, manifest_to_json(newer)});
    // The check runs in the background; a second start while it runs is ignored, which is why the
    // server sees one request.
    page.start_check(link, true);
    EXPECT_TRUE(page.checking());
    page.start_check(link, false);  // refused while checking
    std::vector<Result<std::string>> reports;
    // wait_until retries the lambda, which drains the page's reports on each poll until the check
    // ends.
    ASSERT_TRUE(test::wait_until([&] {
        for (Result<std::string>& r : page.poll(link, false).reports) reports.push_back(std::move(r));
        return !page.checking();
    }));
    ASSERT_TRUE(page.available());
    EXPECT_EQ(*page.available(), newer);
    EXPECT_EQ(page.status(), "Version 1.0.0 is available.");
    // A release found is offered by the update button, even to a manual check: no report.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace qm
