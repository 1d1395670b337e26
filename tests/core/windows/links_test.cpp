#include <windows.h>

#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The host path Wine gives a Windows path; none outside Wine.
std::optional<std::string> wine_unix_path(const fs::path& p) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return std::nullopt;
    char* unix_path = fn(p.c_str());
    if (!unix_path) return std::nullopt;
    std::string out(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
    return out;
}

// A symbolic link at `link` to `target`: the system's own where it makes them; under Wine,
// whose CreateSymbolicLinkW makes nothing, one of the host made by its own ln.
enum class LinkKind { none, windows, host };
LinkKind make_file_link(const fs::path& link, const fs::path& target) {
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        path_exists(link))
        return LinkKind::windows;
    auto from = wine_unix_path(target), at = wine_unix_path(link);
    if (!from || !at) return LinkKind::none;
    std::wstring cmd = L"Z:\\bin\\ln -s " + path_from_utf8(*from).native() + L" " + path_from_utf8(*at).native();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\ln", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return LinkKind::none;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return path_exists(link) ? LinkKind::host : LinkKind::none;
}

// A file kept as a link into another folder stays a link: the whole new content goes to the
// link's target, and what is written to the target later still reads through the link.
TEST(WriteThroughLinks, WindowsWritesKeepTheLink) {
    test::TempDir tmp;
    const fs::path target = tmp.write("dotfiles/autoexec.cfg", "old");
    fs::create_directories(tmp / "cfg");
    const fs::path link = tmp / "cfg" / "autoexec.cfg";
    const LinkKind kind = make_file_link(link, target);
    if (kind == LinkKind::none) GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(write_file_atomic(link, "new"));
    EXPECT_EQ(read_file(target).value(), "new");
    ASSERT_TRUE(write_file_atomic(target, "again"));
    EXPECT_EQ(read_file(link).value(), "again");
    const fs::path copy_from = tmp.write("snapshot.cfg", "restored");
    ASSERT_TRUE(copy_file_atomic(copy_from, link));
    EXPECT_EQ(read_file(target).value(), "restored");
    if (kind != LinkKind::windows) return;  // the host's links show as plain files to Wine

    // A link that leads nowhere or to a folder: a clear error, and the link stays.
    fs::create_directories(tmp / "dotfiles" / "folder");
    const std::pair<fs::path, const char*> bad[] = {
        {tmp / "dotfiles" / "missing.cfg", "it is a link to something that does not exist"},
        {tmp / "dotfiles" / "folder", "it is a link to the folder "},
    };
    for (const auto& [to, says] : bad) {
        const fs::path l = tmp / "cfg" / "bad.cfg";
        (void)remove_file(l);
        RemoveDirectoryW(l.c_str());
        const bool dir = path_is_dir(to);
        ASSERT_TRUE(CreateSymbolicLinkW(l.c_str(), to.c_str(),
                                        (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
        Status s = write_file_atomic(l, "x");
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().display().find(says), std::string::npos) << s.error().display();
        EXPECT_TRUE(GetFileAttributesW(l.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
        EXPECT_FALSE(path_exists(tmp / "dotfiles" / "missing.cfg"));
        EXPECT_TRUE(fs::is_empty(tmp / "dotfiles" / "folder"));
    }
}

}  // namespace
}  // namespace qm
