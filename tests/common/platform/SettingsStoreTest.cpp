/*
 * Drives a settings store whose machine and user hives are two ini files, checking both what the
 * calls return and what is left on disk. The fixture gives each test a new folder, so a store
 * starts with neither file present and a test that needs a machine file writes it by hand. The
 * machine hive accepts only keys its file already holds, while the user hive comes into being on
 * the first accepted write. The last two tests leave the fixture and steer the default file
 * locations through environment variables, which therefore have to be read afresh on each call.
 */
#include "common/platform/SettingsStore.h"

#include "TestDir.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kProgramKey = "SOFTWARE\\Tessaron\\Pilotdesk";

class SettingsStoreTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths and the store are initialised from it in declaration
    // order, and in reverse order the store is gone before the folder is removed.
    TestDir dir;
    std::filesystem::path machine = dir / "machine.ini";
    // The two folders above this file do not exist at the start, so the first write has to create
    // them as well.
    std::filesystem::path user = dir / "config" / "tessaron" / "user.ini";
    SettingsStore store{machine, user};
};

TEST_F(SettingsStoreTest, MissingMachineFileCannotBeOpenedNorWritten)
{
    EXPECT_FALSE(store.openKey(SettingsHive::Machine, kProgramKey));
    EXPECT_FALSE(store.createKey(SettingsHive::Machine, kProgramKey));
    EXPECT_FALSE(store.writeString(SettingsHive::Machine, kProgramKey, "InstallPath", "/opt/tess"));
    // A refused create or write must not leave an empty file behind as a side effect.
    EXPECT_FALSE(std::filesystem::exists(machine));
}

TEST_F(SettingsStoreTest, MachineKeyMustExistInTheFile)
{
    TestDir::write(machine, "[SOFTWARE\\Other]\n");
    EXPECT_FALSE(store.openKey(SettingsHive::Machine, kProgramKey));

    TestDir::write(machine, "[software\\tessaron\\pilotdesk\\Sub]\nx=1\n");
    EXPECT_TRUE(store.openKey(SettingsHive::Machine, kProgramKey)) << "a sub-key makes its parent exist";
    // "Pilot" begins the text "Pilotdesk" but is not a whole path component, so keys have to be
    // matched component by component and not by plain text prefix.
    EXPECT_FALSE(store.openKey(SettingsHive::Machine, "SOFTWARE\\Tessaron\\Pilot"));

    TestDir::write(machine, "[SOFTWARE\\Tessaron\\Pilotdesk]\nInstallPath=/opt/tess\n");
    auto key = store.openKey(SettingsHive::Machine, "software\\TESSARON\\pilotdesk");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("installpath"), "/opt/tess");
    EXPECT_FALSE(key->readString("ConfigPath"));
    ASSERT_TRUE(key->writeString("ConfigPath", "/opt/tess/cfg"));
    // The exact bytes show three rules of a rewrite: names keep the spelling of the file and not
    // that of the lookup, the bare line feeds written above become CR LF, and a new value goes
    // after those already in its section.
    EXPECT_EQ(TestDir::read(machine),
              "[SOFTWARE\\Tessaron\\Pilotdesk]\r\nInstallPath=/opt/tess\r\nConfigPath=/opt/tess/cfg\r\n");
}

TEST_F(SettingsStoreTest, UserPartIsCreatedOnFirstWriteAndRoundTrips)
{
    EXPECT_FALSE(store.openKey(SettingsHive::User, kProgramKey));
    EXPECT_EQ(store.readString(SettingsHive::User, kProgramKey, "FileApply"), std::nullopt);

    // 7 and 256 share no factor, so i * 7 cut to a byte runs through all 256 values, four times in
    // 1024 bytes; i = 37 gives 259, stored as 3. Zero, CR and LF are thus all part of the round
    // trip.
    std::vector<std::uint8_t> block(1024);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);

    auto key = store.createKey(SettingsHive::User, kProgramKey);
    ASSERT_TRUE(key);
    // Creating the key alone puts the file on disk, before a value is written.
    ASSERT_TRUE(std::filesystem::exists(user));
    EXPECT_TRUE(key->writeString("FileApply", "/var/log/messages"));
    EXPECT_TRUE(key->writeBinary("LLI", block));
    auto profile = key->createSubKey("Profile");
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->writeDword("BkColor", 0x00FFEE10u));

    // The first store and its keys are still alive here, so the writes have to be visible to a
    // second store without the first being closed.
    SettingsStore again{machine, user};
    auto reopened = again.openKey(SettingsHive::User, kProgramKey);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->readString("FileApply"), "/var/log/messages");
    EXPECT_EQ(reopened->readBinary("LLI"), block);
    EXPECT_EQ(again.readDword(SettingsHive::User, "SOFTWARE\\Tessaron\\Pilotdesk\\Profile", "BkColor"), 0x00FFEE10u);

    // Types are kept apart, as the registry keeps them.
    EXPECT_EQ(reopened->type("FileApply"), SettingsType::String);
    EXPECT_EQ(reopened->type("LLI"), SettingsType::Binary);
    EXPECT_EQ(reopened->type("Nothing"), SettingsType::None);
    // Reading a value as another type gives no value; nothing is converted.
    EXPECT_FALSE(reopened->readString("LLI"));
    EXPECT_FALSE(reopened->readDword("FileApply"));
    // Only the key's own values are listed: BkColor belongs to the sub-key Profile and does not
    // appear.
    EXPECT_EQ(reopened->valueNames(), std::vector<std::string>({"FileApply", "LLI"}));

    std::string text = TestDir::read(user);
    EXPECT_NE(text.find("FileApply=/var/log/messages\r\n"), std::string::npos);
    EXPECT_NE(text.find("BkColor=dword:00ffee10\r\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, AwkwardStringsRoundTrip)
{
    // Each of these would be at risk if written as it stands: outer blanks can be trimmed,
    // "dword:" and "hex:" look like typed values, and a line break would end the entry. The
    // explicit length 8 keeps the text after the NUL; without it the string would stop at "nul".
    const std::string values[] = {
        "", " leading", "trailing ", "dword:00000001", "hex:ab", "HEX(1):00", "line\nbreak", "tab\there",
        "\"quoted\"", "a=b;c,d", "[section]", "; not a comment", std::string("nul\0byte", 8), "\xE9t\xE9",
    };
    int n = 0;
    for (const auto& v : values) {
        std::string name = "String" + std::to_string(n++);
        SCOPED_TRACE(name);
        ASSERT_TRUE(store.writeString(SettingsHive::User, "SOFTWARE\\Tessaron\\Gatherlyn\\Variables\\AND", name, v));
        EXPECT_EQ(store.readString(SettingsHive::User, "SOFTWARE\\Tessaron\\Gatherlyn\\Variables\\AND", name), v);
    }
    // The file stays one line per value.
    auto names = store.valueNames(SettingsHive::User, "SOFTWARE\\Tessaron\\Gatherlyn\\Variables\\AND");
    // Fourteen values must give fourteen names, String0 to String13; an entry split by its line
    // break or swallowed as a comment or section would change the count.
    EXPECT_EQ(names.size(), std::size(values));
}

TEST_F(SettingsStoreTest, DeletesValuesAndKeysWithSubKeys)
{
    ASSERT_TRUE(store.writeString(SettingsHive::User, kProgramKey, "FileOpen", "a"));
    ASSERT_TRUE(store.writeString(SettingsHive::User, "SOFTWARE\\Tessaron\\Pilotdesk\\Profile", "x", "1"));
    ASSERT_TRUE(store.writeString(SettingsHive::User, "SOFTWARE\\Tessaron\\Gatherlyn", "y", "2"));

    EXPECT_TRUE(store.deleteValue(SettingsHive::User, kProgramKey, "fileopen"));
    // The first call matched despite the different case and removed the value, so the second finds
    // nothing and reports false.
    EXPECT_FALSE(store.deleteValue(SettingsHive::User, kProgramKey, "fileopen"));
    EXPECT_FALSE(store.readString(SettingsHive::User, kProgramKey, "FileOpen"));

    EXPECT_TRUE(store.deleteKey(SettingsHive::User, kProgramKey));
    EXPECT_FALSE(store.openKey(SettingsHive::User, kProgramKey));
    EXPECT_FALSE(store.openKey(SettingsHive::User, "SOFTWARE\\Tessaron\\Pilotdesk\\Profile"));
    // Deleting a key takes what lies below it but leaves its sibling under the same parent alone.
    EXPECT_EQ(store.readString(SettingsHive::User, "SOFTWARE\\Tessaron\\Gatherlyn", "y"), "2");
}

TEST_F(SettingsStoreTest, RefusesNamesThatCannotBeStored)
{
    // The first "=" ends the name in the file, so "a=b" with the value "v" would read back as "a"
    // with the value "b=v".
    EXPECT_FALSE(store.writeString(SettingsHive::User, kProgramKey, "a=b", "v"));
    EXPECT_FALSE(store.writeString(SettingsHive::User, kProgramKey, "", "v"));
    // The doubled backslash makes an empty path component; the "]" in the next key would close its
    // section header too early.
    EXPECT_FALSE(store.writeString(SettingsHive::User, "SOFTWARE\\\\Tessaron", "n", "v"));
    EXPECT_FALSE(store.writeString(SettingsHive::User, "SOFTWARE]x", "n", "v"));
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST(SettingsStoreFiles, EnvironmentNamesTheFiles)
{
    TestDir dir;
    {
        EnvGuard machine("TESSARON_MACHINE_CONFIG", (dir / "m.ini").string());
        EnvGuard xdg("XDG_CONFIG_HOME", (dir / "xdg").string());
        EXPECT_EQ(SettingsStore::defaultMachineFile(), dir / "m.ini");
        // Another installation than the default one: a user file of its own.
        const std::string tag = SettingsStore::installationTag();
        ASSERT_EQ(tag.size(), 16u);
        EXPECT_EQ(SettingsStore::defaultUserFile(), dir / "xdg" / "tessaron" / ("user-" + tag + ".ini"));
        // Built without paths while both guards are active, so it has to pick up the same default
        // files that the static functions report.
        SettingsStore store;
        EXPECT_TRUE(store.writeString(SettingsHive::User, kProgramKey, "LLI", "admin"));
        EXPECT_TRUE(std::filesystem::exists(dir / "xdg" / "tessaron" / ("user-" + tag + ".ini")));
    }
    {
        EnvGuard home("HOME", dir.path().string());
        // The guard is here to remember the old value and restore it at the end of the scope; the
        // variable must be absent for this case, not empty, hence the unsetenv that follows.
        EnvGuard xdg("XDG_CONFIG_HOME", "");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("TESSARON_MACHINE_CONFIG");
        EXPECT_EQ(SettingsStore::defaultUserFile(), dir / ".config" / "tessaron" / "user.ini");
        EXPECT_EQ(SettingsStore::defaultMachineFile(), "/etc/tessaron/machine.ini");
        EXPECT_EQ(SettingsStore::installationTag(), "");
    }
}

// One installation, one user file: the machine file's path names it, however it is spelt.
TEST(SettingsStoreFiles, EachInstallationHasItsOwnUserFile)
{
    TestDir dir;
    std::filesystem::create_directories(dir / "a" / "sub");
    std::filesystem::create_directories(dir / "b");
    std::filesystem::create_directory_symlink(dir / "a", dir / "link");
    EnvGuard xdg("XDG_CONFIG_HOME", (dir / "xdg").string());
    // The guard lives until the return value has been built, so the call sees the given machine
    // file and the next call starts from the old environment.
    const auto userFileOf = [](const std::string& machine) {
        EnvGuard guard("TESSARON_MACHINE_CONFIG", machine);
        return SettingsStore::defaultUserFile();
    };
    const auto a = userFileOf((dir / "a" / "machine.ini").string());
    EXPECT_EQ(a.parent_path(), dir / "xdg" / "tessaron");
    EXPECT_NE(a.filename(), "user.ini");
    EXPECT_NE(userFileOf((dir / "b" / "machine.ini").string()), a);
    // This path and the linked one below both lead to a/machine.ini, so the path has to be
    // resolved and not compared as text. No machine.ini exists in these folders, so resolving must
    // also cope with a missing last component.
    EXPECT_EQ(userFileOf((dir / "a" / "sub" / ".." / "machine.ini").string()), a);
    EXPECT_EQ(userFileOf((dir / "link" / "machine.ini").string()), a);
    EXPECT_EQ(userFileOf("/etc/tessaron/machine.ini"), dir / "xdg" / "tessaron" / "user.ini");
}

} // namespace
