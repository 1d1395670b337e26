/*
 * Tests the saved-login file under a data home of its own. save_session stores it protected, and
 * load_session(now) gives it back only while now is before expires_at. delete_session removes it
 * and also succeeds when it is already gone.
 */
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "online/online.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

class SessionFile : public ::testing::Test, protected test::DataHome {
protected:
    Session s{"secret-token", User{7, "ann"}, 2000};
};

TEST_F(SessionFile, RoundTripIsProtected) {
    ASSERT_TRUE(save_session(s));
    auto bytes = read_file(session_path());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("secret-token"), std::string::npos) << "never stored in the clear";
    EXPECT_EQ(bytes->find("ann"), std::string::npos);
    // At 1999 the session, which expires at 2000, is still valid and comes back equal.
    EXPECT_EQ(load_session(1999), s);
    // Expired at its own second, and left on disk.
    EXPECT_EQ(load_session(2000), std::nullopt);
    EXPECT_TRUE(path_exists(session_path()));
    delete_session();
    EXPECT_FALSE(path_exists(session_path()));
    delete_session();  // a missing file is fine
    EXPECT_EQ(load_session(0), std::nullopt);
}

TEST_F(SessionFile, UnreadableFileIsNoLogin) {
    ASSERT_TRUE(create_dir_all(session_path().parent_path()));
    ASSERT_TRUE(write_file_atomic(session_path(), R"({"token":"t","user":{"id":1,"username":"u"},"expires_at":9})"));
    // A well-formed login written unprotected is not accepted: only protected content loads.
    EXPECT_EQ(load_session(0), std::nullopt);
}

}  // namespace
}  // namespace qm
