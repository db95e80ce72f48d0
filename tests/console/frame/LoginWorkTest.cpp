// The work a login check spends: every refusal costs one password check of the configured
// rounds, whether the name exists or not, and stored values ask for a bounded count of
// rounds. The program's PBKDF2 calls are counted here by standing in for the library's
// function, which then does the work itself.

#include "console/frame/PasswordHash.h"
#include "console/frame/PilotdeskGUIApp.h"

#include "ConsoleTestFiles.h"
#include "ShellFakes.h"
#include "common/config/GodGlobals.h"
#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <openssl/evp.h>

#include <vector>

namespace {

std::vector<int>& Pbkdf2Calls()
{
    static std::vector<int> calls;  // the iteration count of each call
    return calls;
}

}  // namespace

extern "C" int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                                 const EVP_MD* digest, int keylen, unsigned char* out)
{
    using Fn = int (*)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int, unsigned char*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    Pbkdf2Calls().push_back(iter);
    return real ? real(pass, passlen, salt, saltlen, iter, digest, keylen, out) : 0;
}

namespace {

class LoginWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAll(dir / "tsr_users.gcf",
                 UsersFileText({{"admin", MakePasswordHash("good pass", 1000), 1, "superusers"},
                                {"off", MakePasswordHash("pw", 1000), 0, "operators"},
                                {"old", "a9993e364706816aba3e25717850c26c9cd0d89d", 1, "operators"},  // SHA-1 of "abc"
                                {"odd", "not a stored form", 1, "operators"},
                                {"huge", "pbkdf2-sha256$50000000$00112233$" + std::string(64, '0'), 1, "operators"},
                                {"gatherlyn", MakePasswordHash("x", 1000), 1, "collectors"}}));
        app.ConfigPath = dir.path();
        app.m_passwordIterations = 1000;
    }
    void TearDown() override
    {
        g_god.clear();
        g_god.set_user("superusers");
    }

    TempFolder dir;
    CPilotdeskGUIApp app;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
};

}  // namespace

TEST_F(LoginWork, EveryRefusalCostsOnePasswordCheck)
{
    struct Case {
        const char* login;
        const char* password;
        bool ok;
    };
    const Case cases[] = {
        {"admin", "good pass", true},
        {"admin", "bad pass", false},
        {"nobody", "good pass", false},    // no such account
        {"", "", false},
        {"gatherlyn", "x", false},         // the collector's account
        {"old", "abd", false},             // a legacy digest, checked without the rounds
        {"old", "abc", true},              // ... and replaced when it matches
        {"odd", "not a stored form", false},
        {"huge", "x", false},              // a count of rounds out of bounds is no stored form
        {"off", "pw", false},              // disabled: the password was checked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "/" + c.password);
        Pbkdf2Calls().clear();
        EXPECT_EQ(app.CheckLogin(c.login, c.password), c.ok);
        EXPECT_EQ(Pbkdf2Calls(), std::vector<int>{1000});
    }
}

TEST(PasswordRounds, StoredCountsAreBounded)
{
    EXPECT_TRUE(MakePasswordHash("p", kMinPasswordIterations).starts_with("pbkdf2-sha256$1000$"));
    EXPECT_EQ(MakePasswordHash("p", kMinPasswordIterations - 1), "");
    EXPECT_EQ(MakePasswordHash("p", kMaxPasswordIterations + 1), "");
    EXPECT_GE(kMaxPasswordIterations, 4 * kDefaultPasswordIterations);

    const std::string stored = MakePasswordHash("p", 1000);
    const std::string tail = stored.substr(std::string("pbkdf2-sha256$1000").size());
    struct Case {
        std::string count;
        int checked;  // rounds a check spends; 0: no known form
    };
    const Case cases[] = {
        {"1000", 1000}, {"5000000", 5000000}, {"999", 0}, {"5000001", 0}, {"50000000", 0}, {"2147483647", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string value = "pbkdf2-sha256$" + c.count + tail;
        EXPECT_EQ(PasswordCheckIterations(value), c.checked);
        if (c.checked == 0) {
            Pbkdf2Calls().clear();
            EXPECT_EQ(VerifyPassword(value, "p"), PasswordMatch::No);
            EXPECT_TRUE(Pbkdf2Calls().empty());
        }
    }
    EXPECT_EQ(VerifyPassword(stored, "p"), PasswordMatch::Yes);
}
