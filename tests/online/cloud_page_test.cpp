/*
 * Tests the cloud page: turning a downloaded config of each kind into settings, binds offers or
 * snapshots, refusing bad configs without side effects, naming imported scripts, filtering buy
 * items, ignoring late list replies, handling failures and rejected sessions, checking and sending
 * uploads, and refreshing lists after changes. The fixture gives a CloudPage an OnlineLink whose
 * HTTP clients all come from one FakeHttp. A test queues or routes replies first, then starts a
 * job, then polls for its outcome with next(). The recorded requests let tests read the JSON
 * bodies the page sent.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "crosshair/share_code.hpp"
#include "online/cloud_page.hpp"
#include "online/fake_http.hpp"
#include "scripts/page.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/scripts.hpp"
#include "settings/config.hpp"
#include "snapshots/backup.hpp"
#include "steam/steam.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

// A report's line as the toast shows it, whether it is a success or an error.
std::string report_text(const Result<std::string>& r) { return r ? *r : r.error().display(); }

using nlohmann::json;

// Imports write into the fixture's cs2 through into(), which is how the tests see what an import
// changed. Uploads read cs2, binds, steam_dir and account through sources().
class CloudPageTest : public ::testing::Test, protected test::DataHome {
protected:
    test::FakeHttp http;
    // Every client the page creates shares the FakeHttp's reply queue and request log. Each
    // request carries the "tok" token, which the rejected-session test reads back from the
    // headers.
    OnlineLink link{"https://example.test/api.php", "tok", http.factory(), nullptr};
    Cs2Settings cs2 = default_cs2_settings();
    GameDef game = default_games().front();
    KeyBindings binds;
    // Both stay empty until a test sets them, so a snapshot upload is refused first for Steam and
    // then for the account.
    std::optional<std::filesystem::path> steam_dir;
    std::optional<uint32_t> account;
    CloudPage page;

    CloudImport into() { return CloudImport{cs2, game}; }
    UploadSources sources() { return UploadSources{cs2, binds, steam_dir, account}; }
    // The next finished job's outcome, once it has arrived.
    CloudOutcome next() {
        std::optional<CloudOutcome> o;
        // take_result is polled until a finished job hands back an outcome. On timeout, the failed
        // EXPECT is reported and an empty outcome is returned, so the next assertion fails instead
        // of value() throwing.
        EXPECT_TRUE(test::wait_until([&] { return (o = page.take_result(link, into())).has_value(); }));
        return o.value_or(CloudOutcome{});
    }
    // Waits for `n` requests in all; their bodies.
    std::vector<json> bodies(size_t n) {
        // This returns every recorded body, not only the nth, so bodies(3)[2] is the third request
        // sent.
        EXPECT_TRUE(test::wait_until([&] { return http.requests().size() >= n; }));
        std::vector<json> out;
        for (const HttpRequest& r : http.requests()) out.push_back(json::parse(r.body));
        return out;
    }
    // The author is always "amy", which is why the import reports read "by amy".
    static ConfigFull config(std::string kind, json payload, std::string name = "pack") {
        ConfigFull f;
        f.summary.kind = std::move(kind);
        f.summary.name = std::move(name);
        f.summary.author = "amy";
        f.payload = std::move(payload);
        return f;
    }
    // The doubled braces are literal braces for fmt, and a bool formats as true or false. The
    // result is a single binds summary with id 1 and no author.
    static std::string summary_json(const std::string& name, bool is_public) {
        return fmt::format(R"({{"id":1,"kind":"binds","name":"{}","description":"","size":1,"public":{},)"
                           R"("downloads":0,"author":null,"updated_at":0}})",
                           name, is_public);
    }
};

TEST_F(CloudPageTest, ImportPutsEachKindWhereItBelongs) {
    Crosshair want;
    want.style = 2;
    want.gap = -3;
    want.color = {255, 0, 0, 255};
    // A real share code lets the decoded crosshair be compared field by field with the one
    // encoded.
    const std::string code = encode_share_code(want);
    CloudOutcome o = import_config(config("crosshair", {{"code", code}}, "red"), into());
    ASSERT_TRUE(o.report);
    EXPECT_TRUE(*o.report);
    EXPECT_EQ(report_text(*o.report), "Loaded crosshair \"red\" by amy into the Crosshair tab.");
    EXPECT_EQ(cs2.crosshair, want);

    // Binds are only offered: the editor is the Binds page's, and the user agrees first.
    const Cs2Settings before = cs2;
    // "F1" maps to a number and is dropped, and key names come back upper-cased. That leaves 2
    // keys, which the question counts.
    o = import_config(config("binds", json::parse(R"({"binds":{"space":"+jump","F1":5,"f2":"slot1"}})"), "mine"),
                      into());
    EXPECT_FALSE(o.report);
    ASSERT_TRUE(o.binds);
    EXPECT_EQ(o.binds->question,
              "Replace the binds editor with \"mine\" by amy (2 keys)?\n\nNothing is written until you press "
              "Save to account in the Binds tab.");
    EXPECT_EQ(o.binds->binds, (KeyBindings{{"F2", "slot1"}, {"SPACE", "+jump"}}));
    // Binds are only offered, so the settings stay exactly as they were.
    EXPECT_EQ(cs2, before);

    // A full config is handed back to be saved as a snapshot (the window runs that as a write
    // to the store); a file name that would leave its folder is left out.
    o = import_config(config("snapshot", build_payload({{"local/cfg/a.cfg", "A"}, {"../evil.cfg", "x"}}), "pro"),
                      into());
    EXPECT_FALSE(o.report);
    ASSERT_TRUE(o.snapshot);
    // import_config only hands the snapshot back. Nothing is stored until import_snapshot_config
    // runs.
    EXPECT_TRUE(list_snapshots(game.id).empty());
    o = import_snapshot_config(*o.snapshot, game);
    ASSERT_TRUE(o.report);
    EXPECT_EQ(report_text(*o.report), "Saved \"pro\" as a snapshot (1 file) - restore it from the Configs tab.");
    const std::vector<SnapshotEntry> listed = list_snapshots(game.id);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].meta.source_label, "amy (cloud)");
    // The escaping file is absent both inside the snapshot and beside it in the backups folder.
    EXPECT_FALSE(path_exists(listed[0].path / "evil.cfg"));
    EXPECT_FALSE(path_exists(backups_dir(game.id) / "evil.cfg"));
}

// Each bad config must produce an error report, offer no binds, leave no snapshot to save, and
// leave cs2 and the snapshot store untouched.
TEST_F(CloudPageTest, ImportRefusalsChangeNothing) {
    struct Case {
        std::string kind;
        json payload;
        std::string text;
    };
    const Case cases[] = {
        {"crosshair", json::object(), "config has no crosshair code"},
        {"crosshair", {{"code", 5}}, "config has no crosshair code"},
        {"crosshair", {{"code", "CSGO-bad"}}, decode_share_code("CSGO-bad").error().display()},
        {"binds", {{"binds", json::array()}}, "config has no binds"},
        {"binds", json::array(), "config has no binds"},
        {"scripts", json::object(), "couldn't read scripts: missing field `scripts`"},
        {"snapshot", {{"files", "x"}}, "config has no files"},
        {"snapshot", build_payload({{"../a.cfg", "x"}}), "the downloaded config contained no usable files"},
        {"snapshot", build_payload({{"local/cfg/a.cfg", "x"}, {"local/cfg/con.cfg", "x"}}),
         "bad file name \"local/cfg/con.cfg\": CON is a device name on Windows"},
        {"preset", json::object(), "unknown config type \"preset\" - update Quellmark"},
    };
    const Cs2Settings before = cs2;
    for (const Case& c : cases) {
        CloudOutcome o = import_config(config(c.kind, c.payload), into());
        // A full config is handed back whole, and saved as the window does it.
        EXPECT_EQ(o.snapshot.has_value(), c.kind == "snapshot") << c.payload.dump();
        if (o.snapshot) o = import_snapshot_config(*o.snapshot, game);
        ASSERT_TRUE(o.report) << c.kind;
        ASSERT_FALSE(*o.report) << c.kind;
        EXPECT_EQ(report_text(*o.report), c.text) << c.kind << " " << c.payload.dump();
        EXPECT_FALSE(o.binds);
        EXPECT_FALSE(o.snapshot);
    }
    EXPECT_EQ(cs2, before);
    EXPECT_TRUE(list_snapshots(game.id).empty());
}

TEST_F(CloudPageTest, ScriptsGetFreeNamesAndNoKeys) {
    // The existing "JUMP" is what forces both imported names to take numbers.
    cs2.scripts = {Script{"JUMP", ScriptKind{AliasScript{"+jump"}}, "SPACE"}};
    json s = json::parse(R"([
        {"name":"Jump","kind":{"type":"alias","body":"a"},"key":"F1"},
        {"name":"jump","kind":{"type":"alias","body":"b"},"key":null}])");
    CloudOutcome o = import_config(config("scripts", {{"scripts", s}}), into());
    // Names clash regardless of case. "Jump" meets "JUMP" and becomes "Jump (2)". "jump" then
    // meets both and becomes "jump (3)". The imported "F1" key is not kept.
    ASSERT_EQ(cs2.scripts.size(), 3u);
    EXPECT_EQ(cs2.scripts[1].name, "Jump (2)");
    EXPECT_EQ(cs2.scripts[2].name, "jump (3)");
    EXPECT_FALSE(cs2.scripts[1].key);
    EXPECT_EQ(cs2.scripts[0].key, "SPACE");
    ASSERT_TRUE(o.report);
    EXPECT_EQ(report_text(*o.report), "Added 2 script(s) from \"pack\" - bind them in the Scripts or Binds tab.");

    // Thousands of one name, around a number already taken: each gets the smallest free number.
    cs2.scripts = {Script{"x", ScriptKind{AliasScript{"a"}}, std::nullopt},
                   Script{"X (3)", ScriptKind{AliasScript{"a"}}, std::nullopt}};
    json many = json::array();
    for (int i = 0; i < 5000; ++i) many.push_back(json::parse(R"({"name":"x","kind":{"type":"alias","body":"a"}})"));
    import_config(config("scripts", {{"scripts", many}}), into());
    ASSERT_EQ(cs2.scripts.size(), 5002u);
    EXPECT_EQ(cs2.scripts[2].name, "x (2)");
    EXPECT_EQ(cs2.scripts[3].name, "x (4)");
    EXPECT_EQ(cs2.scripts.back().name, "x (5002)");
    // The list is cut back to three scripts so the failed import below can be checked against a
    // small known size.
    cs2.scripts = {cs2.scripts[0], cs2.scripts[1], cs2.scripts[2]};

    // A "scripts" value that is not a list is refused, and nothing is added.
    o = import_config(config("scripts", {{"scripts", 5}}), into());
    ASSERT_FALSE(*o.report);
    EXPECT_TRUE(report_text(*o.report).starts_with("couldn't read scripts: ")) << report_text(*o.report);
    EXPECT_EQ(cs2.scripts.size(), 3u);
}

// A buy script only buys: whether it comes from the cloud or from config.toml, an item that
// is not a buy name never reaches the cfg text; the import drops it and says so.
TEST_F(CloudPageTest, BuyItemsThatAreNotBuyNamesNeverReachACfg) {
    const struct {
        std::string item;
        bool kept;
    } cases[] = {
        {"vesthelm", true},
        {"M4A1_Silencer", true},
        {"newgun2", true},  // unknown to the catalogue, still a buy name
        {"vesthelm; unbindall; bind mouse1 quit", false},
        {"ak47\nquit", false},
        {"a\"b", false},
        {" vest", false},
        {"he-grenade", false},
        {"\xD0\xB1\xD1\x80\xD0\xBE\xD0\xBD\xD1\x8F", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // A kept item follows ak47 in the bound buy line. A dropped item leaves "buy ak47" alone.
        const std::string want_bind =
            c.kept ? fmt::format("bind \"X\" \"buy ak47; buy {}\"\n", c.item) : "bind \"X\" \"buy ak47\"\n";
        // The script is taken by value, so giving it the key X to get a bind line leaves the
        // stored script unchanged.
        auto cfg_of = [](Script s) {
            s.key = "X";
            return build_program_cfg_text(std::nullopt, {s});
        };

        cs2.scripts.clear();
        // This is one shared script named B, of buy type, holding ak47 and the case's item.
        json shared = json::array({{{"name", "B"}, {"kind", {{"type", "buy"}, {"items", {"ak47", c.item}}}}}});
        CloudOutcome o = import_config(config("scripts", {{"scripts", shared}}), into());
        ASSERT_TRUE(o.report && *o.report) << c.item;
        // When an item is dropped, a note about the left-out items is appended to the usual
        // success text.
        EXPECT_EQ(report_text(*o.report), std::string("Added 1 script(s) from \"pack\" - bind them in the Scripts or "
                                                      "Binds tab.") +
                                              (c.kept ? "" : " Left out 1 buy item(s) that are not buy names."));
        ASSERT_EQ(cs2.scripts.size(), 1u);
        const std::vector<std::string> want_items =
            c.kept ? std::vector<std::string>{"ak47", c.item} : std::vector<std::string>{"ak47"};
        EXPECT_EQ(std::get<BuyScript>(cs2.scripts[0].kind).items, want_items);
        EXPECT_NE(cfg_of(cs2.scripts[0]).find(want_bind), std::string::npos) << c.item;

        // config.toml keeps what the user wrote; the cfg text leaves it out, and the buy editor
        // marks it.
        const std::string toml = fmt::format("[[cs2.scripts]]\nname = \"B\"\nkind.type = \"buy\"\n"
                                             "kind.items = [\"ak47\", {}]\n",
                                             json(c.item).dump());
        ConfigParseResult parsed = parse_config(toml);
        ASSERT_TRUE(parsed.config) << toml;
        const Script& from_file = parsed.config->cs2.scripts.at(0);
        // Parsing keeps every item as written, valid or not. Only the cfg text leaves the bad ones
        // out.
        EXPECT_EQ(std::get<BuyScript>(from_file.kind).items, (std::vector<std::string>{"ak47", c.item}));
        const std::string cfg = cfg_of(from_file);
        EXPECT_NE(cfg.find(want_bind), std::string::npos) << cfg;
        // The editor's chip carries the left-out note exactly for the items the import would drop.
        EXPECT_EQ(buy_item_chip_text(1, c.item).find("(not a buy name, left out)") != std::string::npos, !c.kept)
            << c.item;
    }
    // Index 0 shows as "1.", the newline shows as a space, and the long text is cut short before
    // the note.
    EXPECT_EQ(buy_item_chip_text(0, "vesthelm; unbindall\nbind mouse1 quit and more"),
              "1. vesthelm; unbindall bind mouse1 \xE2\x80\xA6 (not a buy name, left out) \xE2\x9C\x95");
}

// Two searches asked one after the other: the first one's answer comes last and is dropped,
// though it still ends its request.
TEST_F(CloudPageTest, AnOlderListReplyArrivingLateIsDropped) {
    auto browse_reply = [](const std::string& name) {
        return R"({"ok":true,"more":false,"configs":[)" +
               fmt::format(R"({{"id":1,"kind":"binds","name":"{}","description":"","size":1,"public":true,)"
                           R"("downloads":0,"author":"amy","updated_at":0}})",
                           name) +
               "]}";
    };
    // The held reply lets the first browse's request be recorded at once while its answer waits
    // for release().
    auto older = http.hold_to("browse", 200, browse_reply("older"));
    page.search = "old";
    page.browse(link, 0);
    // Waiting for the first request makes sure it already carried "old" before the search text
    // changes.
    ASSERT_EQ(bodies(1)[0]["q"], "old");
    http.reply_to("browse", 200, browse_reply("newer"));
    page.search = "new";
    page.browse(link, 1);
    EXPECT_EQ(page.in_flight(), 2u);
    // The newer reply arrives first and is applied, including its page number 1.
    next();
    ASSERT_EQ(page.browsed().size(), 1u);
    EXPECT_EQ(page.browsed()[0].name, "newer");
    EXPECT_EQ(page.page(), 1u);
    // The older reply now arrives. It is taken, and it ends its job, but it changes neither the
    // list nor the page.
    older->release();
    next();
    EXPECT_EQ(page.browsed()[0].name, "newer");
    EXPECT_EQ(page.page(), 1u);
    EXPECT_EQ(page.in_flight(), 0u);

    auto old_mine = http.hold_to("mine", 200, R"({"ok":true,"configs":[)" + summary_json("old", false) + "]}");
    page.refresh_mine(link);
    // This waits until the first refresh's request (the third overall) is caught by the held
    // route, before a second "mine" route is added for the later refresh.
    bodies(3);
    // The second refresh matches this route and is answered at once with an empty list.
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    page.refresh_mine(link);
    next();
    old_mine->release();
    next();
    ASSERT_TRUE(page.mine());
    // The page keeps the later, empty list, not the late single entry.
    EXPECT_TRUE(page.mine()->empty());
    EXPECT_EQ(page.in_flight(), 0u);
}

TEST_F(CloudPageTest, UnreachableServerAndRejectedSession) {
    http.fail("timed out");
    http.fail("timed out");
    // The first showing starts two jobs, and each one takes one of the two queued failures.
    page.load(link);
    page.load(link);  // a later showing asks nothing
    EXPECT_TRUE(page.loaded());
    EXPECT_EQ(page.in_flight(), 2u);
    for (int i = 0; i < 2; ++i) {
        CloudOutcome o = next();
        EXPECT_FALSE(o.session_rejected);
        ASSERT_TRUE(o.report);
        ASSERT_FALSE(*o.report);
        EXPECT_EQ(report_text(*o.report), "can't reach the Quellmark server (timed out)");
    }
    // After a failed first load, the own list stays unset.
    EXPECT_FALSE(page.mine()) << "still loading after a failed first load";
    EXPECT_EQ(page.in_flight(), 0u);

    // A 401 marks the session as rejected instead of producing a toast.
    http.reply(401, R"({"ok":false,"error":"expired"})");
    page.refresh_mine(link);
    CloudOutcome o = next();
    EXPECT_TRUE(o.session_rejected);
    EXPECT_FALSE(o.report) << "a 401 shows no toast";
    // That makes three requests: two from the failed load and one from the refresh.
    ASSERT_EQ(http.requests().size(), 3u);
    // The token sits as the third header of every request.
    for (const HttpRequest& r : http.requests()) EXPECT_EQ(r.headers.at(2).second, "tok");
}

TEST_F(CloudPageTest, UploadChecksTheFormAndSendsTheTrimmedOne) {
    // A blank name is refused before anything else is checked.
    page.upload_name = "   ";
    Status sent = page.upload(link, sources(), game);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().display(), "Give the config a name.");

    struct Refusal {
        ConfigKind kind;
        std::string text;
    };
    page.upload_name = "x";
    // Cleared scripts and the empty binds make those two kinds refuse. The snapshot kind is then
    // refused for lack of a Steam folder.
    cs2.scripts.clear();
    for (const Refusal& r : {Refusal{ConfigKind::Binds, "No binds loaded - pick an account with CS2 binds in the header."},
                             Refusal{ConfigKind::Scripts, "You have no scripts to upload."},
                             Refusal{ConfigKind::Snapshot, "Steam not found"}}) {
        page.upload_kind = r.kind;
        sent = page.upload(link, sources(), game);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().display(), r.text);
    }
    steam_dir = tmp / "steam";
    sent = page.upload(link, sources(), game);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().display(), "No account selected");
    // None of the refusals reached the server.
    EXPECT_EQ(page.in_flight(), 0u);
    EXPECT_TRUE(http.requests().empty());

    // A full config: the account's cfg files.
    account = 2;
    // The cfg file is placed under account 2's userdata for app 730 inside the temp folder, where
    // the snapshot upload reads it.
    tmp.write(std::filesystem::relative(app_userdata_dir(*steam_dir, 2, 730) / "local" / "cfg" / "config.cfg",
                                        tmp.path()),
              "bind x y");
    // upload_kind is still Snapshot from the last refusal. The name and description are sent
    // trimmed.
    page.upload_name = "  My cfg ";
    page.upload_description = " all of it\n";
    // Later uploads here succeed with the same name. So the form is cleared only once an upload's
    // outcome is taken, as the changes test checks.
    ASSERT_TRUE(page.upload(link, sources(), game));
    json body = bodies(1)[0];
    EXPECT_EQ(body["name"], "My cfg") << body.dump();
    EXPECT_EQ(body["description"], "all of it");
    // Uploads are private unless upload_public is set.
    EXPECT_EQ(body["public"], false);
    EXPECT_EQ(body["kind"], "snapshot");
    EXPECT_EQ(payload_files(body["payload"]).value(), (std::map<std::string, std::string>{{"local/cfg/config.cfg", "bind x y"}}));

    // A crosshair by its share code; scripts without their keys.
    page.upload_kind = ConfigKind::Crosshair;
    page.upload_public = true;
    ASSERT_TRUE(page.upload(link, sources(), game));
    body = bodies(2)[1];
    EXPECT_EQ(body["kind"], "crosshair");
    EXPECT_EQ(body["payload"]["code"], encode_share_code(cs2.crosshair));
    EXPECT_EQ(body["public"], true);
    cs2.scripts = {Script{"Jump", ScriptKind{AliasScript{"+jump"}}, "SPACE"}};
    page.upload_kind = ConfigKind::Scripts;
    ASSERT_TRUE(page.upload(link, sources(), game));
    body = bodies(3)[2];
    // The uploaded scripts carry no key, while the user's own script keeps SPACE.
    auto scripts = scripts_from_json(body["payload"]["scripts"]);
    ASSERT_TRUE(scripts);
    ASSERT_EQ(scripts->size(), 1u);
    EXPECT_FALSE((*scripts)[0].key);
    EXPECT_EQ(cs2.scripts[0].key, "SPACE") << "the own script keeps its key";
}

// An upload, a change of sharing and a delete each report and ask for the lists they change.
TEST_F(CloudPageTest, ChangesReportAndAskForTheListsAgain) {
    struct Case {
        std::string what;
        std::function<void()> start;
        std::string reply;
        std::string text;
        std::vector<std::string> asked;
    };
    page.upload_name = "a";
    // The cases run in order against one page, so each one's follow-up requests are part of the
    // request log the next case starts from.
    const Case cases[] = {
        {"private upload", [&] { ASSERT_TRUE(page.upload(link, sources(), game)); },
         R"({"ok":true,"config":)" + summary_json("a", false) + "}", "Uploaded \"a\".", {"mine"}},
        {"public upload",
         [&] {
             // A new name is needed because the previous case's taken outcome cleared the form.
             page.upload_name = "b";
             page.upload_public = true;
             ASSERT_TRUE(page.upload(link, sources(), game));
         },
         R"({"ok":true,"config":)" + summary_json("b", true) + "}", "Uploaded \"b\" (public).", {"mine", "browse"}},
        {"sharing", [&] { page.set_public(link, 1, false); }, R"({"ok":true,"config":)" + summary_json("c", false) + "}",
         "\"c\" is now private.", {"mine", "browse"}},
        {"delete", [&] { page.remove(link, 1); }, R"({"ok":true})", "Config deleted.", {"mine", "browse"}},
    };
    for (const Case& c : cases) {
        const size_t sent = http.requests().size();
        // The reply is queued before the job starts so the change itself takes it. The follow-ups
        // then find no reply left.
        http.reply(200, c.reply);
        c.start();
        CloudOutcome o = next();
        ASSERT_TRUE(o.report) << c.what;
        EXPECT_TRUE(*o.report) << c.what;
        EXPECT_EQ(report_text(*o.report), c.text) << c.what;
        // Right after the change reports, exactly its follow-up list requests are still running.
        EXPECT_EQ(page.in_flight(), c.asked.size()) << c.what;
        // The follow-ups find no canned reply: each ends as an error.
        for (size_t i = 0; i < c.asked.size(); ++i) next();
        std::vector<std::string> asked;
        // This skips the change's own request and collects only the follow-ups' actions.
        for (size_t i = sent + 1; i < http.requests().size(); ++i)
            asked.push_back(json::parse(http.requests()[i].body)["action"]);
        // Sorting in descending order gives "mine" before "browse", whatever order the jobs were
        // sent in.
        std::sort(asked.begin(), asked.end(), std::greater<>());
        EXPECT_EQ(asked, c.asked) << c.what;
    }
    EXPECT_TRUE(page.upload_name.empty()) << "a sent upload clears the form";
}

TEST_F(CloudPageTest, UploadSummaryNamesWhatIsSent) {
    struct Case {
        ConfigKind kind;
        std::string text;
    };
    // Style 12 is past the known styles, so the summary names it "Unknown".
    cs2.crosshair.style = 12;  // past the known styles
    binds = {{"SPACE", "+jump"}};
    cs2.scripts.resize(3);
    for (const Case& c : {Case{ConfigKind::Crosshair, "Your current crosshair (Unknown)"},
                          Case{ConfigKind::Binds, "Binds in the editor (1 keys)"},
                          Case{ConfigKind::Scripts, "All 3 scripts (key bindings not included)"},
                          Case{ConfigKind::Snapshot, "Whole CS2 config of Bob (login11)"}}) {
        page.upload_kind = c.kind;
        // Only the snapshot summary uses the account label passed in.
        EXPECT_EQ(page.upload_summary(sources(), "Bob (login11)"), c.text);
    }
    cs2.crosshair.style = 6;
    page.upload_kind = ConfigKind::Crosshair;
    // Style 6 is named "Dot only", and an empty label is fine for the crosshair kind.
    EXPECT_EQ(page.upload_summary(sources(), ""), "Your current crosshair (Dot only)");
}

TEST(CloudSize, Format) {
    // 1023 stays in bytes and 1024 switches to KB with one decimal. 1048576 still shows as KB, so
    // these values never reach a larger unit.
    EXPECT_EQ(format_config_size(1023), "1023 B");
    EXPECT_EQ(format_config_size(1024), "1.0 KB");
    EXPECT_EQ(format_config_size(1048576), "1024.0 KB");
}

}  // namespace
}  // namespace qm
