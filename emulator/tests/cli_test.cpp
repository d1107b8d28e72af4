// corvan-emu run as a process on a temporary state directory.
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "emulator_fixture.h"

namespace emu::test {
namespace {

using nlohmann::json;

struct ProcessResult {
    // The exit status, or -1 when the process did not exit normally, for example after a signal.
    int code;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string and no failure.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CorvanEmuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's directories.
        base = std::filesystem::temp_directory_path() /
               ("corvan-emu-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left.
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        // Only a path at this point; the directory is not created here, so each test begins with
        // init.
        dir = base / "set";
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    // Runs the program through the shell and collects both streams from files under base. The
    // single quotes keep "WD Blue" one argument, so the arguments must hold no single quote
    // themselves.
    ProcessResult emu(const std::vector<std::string>& args) {
        std::string command = CORVAN_EMU_PATH;
        for (const std::string& a : args) command += " '" + a + "'";
        command += " >'" + (base / "out").string() + "' 2>'" + (base / "err").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(base / "out"), slurp(base / "err")};
    }
    // Runs a command on the state directory that must succeed.
    std::string ok(std::vector<std::string> args) {
        // The directory becomes args[0], which is why the message below names the command as
        // args[1].
        args.insert(args.begin(), dir.string());
        const ProcessResult run = emu(args);
        EXPECT_EQ(run.code, 0) << args[1] << ": " << run.err;
        return run.out;
    }
    json show() { return json::parse(ok({"show", "--json"})); }

    std::filesystem::path base;
    std::filesystem::path dir;
};

TEST_F(CorvanEmuTest, BuildsAControllerWithADisk) {
    ok({"init"});
    EXPECT_EQ(ok({"add-controller"}), "0\n");
    ok({"plug", "0", "0", "--model", "WD Blue", "--serial", "WD-1234", "--capacity-gb", "500", "--backup"});
    const json state = show();

    // An ASSERT, since the lines below index both drives and must not run on a shorter list.
    ASSERT_EQ(state["drives"].size(), 2u);
    EXPECT_EQ(state["drives"][0]["kind"], "plain");
    const json& presented = state["drives"][1];
    EXPECT_EQ(presented["drive"], 1);
    EXPECT_EQ(presented["controller"], 0);
    EXPECT_EQ(presented["port"], 0);
    EXPECT_EQ(presented["serial"], "WD-1234");
    const json& port = state["controllers"][0]["ports"][0];
    EXPECT_EQ(port["model"], "WD Blue");
    EXPECT_EQ(port["state"], 1);
    EXPECT_EQ(port["capacityUnits"], 14901);
    EXPECT_EQ(port["backupSupport"], true);

    // Opened before add-disk runs on purpose: the check on drive 2 below then shows that a running
    // backend notices a change made by another process.
    EmulatedBackend manager(dir);  // the manager's view of the same directory
    EXPECT_EQ(manager.snapshot().identifySerial(1), "WD-1234");
    EXPECT_EQ(ok({"add-disk", "--serial", "USB-9", "--gpt"}), "2\n");
    EXPECT_TRUE(manager.open(2)) << "a disk added while the manager runs";
    EXPECT_NE(ok({"show"}).find("WD-1234"), std::string::npos);
}

TEST_F(CorvanEmuTest, HoldsARaidSetAsCreatedBefore) {
    ok({"init"});
    ok({"add-controller", "--id", "12"});
    for (const char* port : {"0", "1", "2"}) ok({"plug", "0", port});
    EXPECT_EQ(ok({"create-raid", "0", "mirror", "1", "2", "--name", "Data", "--slot", "3", "--state", "backup"}), "3\n");
    ok({"plug", "0", "4", "--entry", "--slot", "1"});
    json state = show();
    const json& ctl = state["controllers"][0];
    EXPECT_EQ(ctl["id"], 12);
    // The list holds only slots in use, ordered by slot: the entry in slot 1 comes before the
    // mirror in slot 3 although it was made later. An index here is therefore no slot number.
    ASSERT_EQ(ctl["raids"].size(), 2u);
    EXPECT_EQ(ctl["raids"][0]["slot"], 1);
    EXPECT_EQ(ctl["raids"][0]["existence"], 0x81);
    const json& mirror = ctl["raids"][1];
    EXPECT_EQ(mirror["slot"], 3);
    EXPECT_EQ(mirror["level"], 1);
    EXPECT_EQ(mirror["state"], 5);
    EXPECT_EQ(mirror["name"], "Data");
    EXPECT_EQ(ctl["ports"][1]["state"], 2);

    ok({"fault", "2", "answer-on", "3"});
    ok({"fault", "2", "wrong-code"});
    ok({"fault", "2", "drop-configuration"});
    // LBA 1 is given twice; the file is expected to hold [1, 0], so the repeat is dropped and the
    // order of first mention kept.
    for (const char* lba : {"1", "0", "1"}) ok({"fault", "2", "unreadable", lba});
    // ctl and mirror refer into the old value and must not be used after this assignment.
    state = show();
    // "unreadable" comes first although it was set last, so the names follow a fixed order and not
    // the order of the commands.
    EXPECT_EQ(state["drives"][2]["faults"], json({"unreadable", "answer-on", "wrong-code", "drop-configuration"}));
    // Reads the state file itself because the faults that show prints are bare names without the
    // sector numbers.
    EXPECT_EQ(json::parse(slurp(dir / "state.json"))["drives"][2]["faults"]["unreadableSectors"], json({1, 0}));
    ok({"fault", "2", "clear"});
    EXPECT_EQ(show()["drives"][2]["faults"], json::array());

    ok({"set-raid", "0", "3", "--state", "rebuilding", "--rebuild-slot", "1", "--rebuild-position", "40"});
    const json rebuilding = show()["controllers"][0];
    EXPECT_EQ(rebuilding["raids"][1]["state"], 2);
    EXPECT_EQ(rebuilding["raids"][1]["rebuildPosition"], 40);
    EXPECT_EQ(rebuilding["eventFlags"][4], 0x08);

    ok({"delete-raid", "0", "3"});
    ok({"unplug", "0", "4"});
    // Only slot 3 was deleted by command, so an empty list means that unplugging port 4 took its
    // entry in slot 1 along.
    EXPECT_EQ(show()["controllers"][0]["raids"].size(), 0u);
}

TEST_F(CorvanEmuTest, FailsAMemberRebuildsAndWakesStrictly) {
    const std::string help = emu({"--help"}).out;
    for (const char* usage : {"fail C PORT", "rebuild C SLOT [--to PERCENT]", "finish-rebuild C SLOT", "strict on|off",
                              "unreadable LBA"})
        EXPECT_NE(help.find(usage), std::string::npos) << usage;

    ok({"init"});
    ok({"add-controller"});
    for (const char* port : {"0", "1"}) ok({"plug", "0", port});
    ok({"create-raid", "0", "mirror", "0", "1"});
    // Runs show on every call, so each check sees the state after the latest command.
    const auto mirror = [&] { return show()["controllers"][0]["raids"][0]; };

    ok({"fail", "0", "1"});
    EXPECT_EQ(mirror()["state"], 1);
    EXPECT_EQ(show()["controllers"][0]["ports"][1]["state"], 0);
    // Plugging a disk into the failed member's port is enough to move the mirror from state 1 to
    // 2, with no rebuild command yet.
    ok({"plug", "0", "1"});
    EXPECT_EQ(mirror()["state"], 2);
    EXPECT_EQ(mirror()["rebuildSlot"], 1);
    ok({"rebuild", "0", "0", "--to", "50"});
    // The expected position rounds up: a size of 3 gives (150 + 99) / 100 = 2, where plain
    // division would give 1.
    EXPECT_EQ(mirror()["rebuildPosition"], (mirror()["size"].get<uint32_t>() * 50 + 99) / 100);
    EXPECT_EQ(show()["controllers"][0]["eventFlags"][5], 0x01);
    ok({"finish-rebuild", "0", "0"});
    EXPECT_EQ(mirror()["state"], 3);
    EXPECT_EQ(mirror()["rebuildSlot"], 15);

    ok({"strict", "on"});
    EXPECT_EQ(show()["strictWakeup"], true);
    EXPECT_NE(ok({"show"}).find("strict wake-up: on"), std::string::npos);
    ok({"strict", "off"});
    EXPECT_EQ(show()["strictWakeup"], false);

    // The refused commands below are compared with this text byte for byte, so even rewriting the
    // same state in another form would fail. By now the rebuild is finished, which is why a second
    // finish-rebuild has to be refused.
    const std::string before = slurp(dir / "state.json");
    const std::string d = dir.string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {d, "fail", "0", "3"}, {d, "rebuild", "0", "0", "--to", "100"}, {d, "rebuild", "0", "4"},
             {d, "finish-rebuild", "0", "0"}, {d, "strict", "maybe"}, {d, "strict"}}) {
        EXPECT_EQ(emu(args).code, 2) << args[1] << " " << args[2];
        EXPECT_EQ(slurp(dir / "state.json"), before);
    }
}

TEST_F(CorvanEmuTest, BadArgumentsChangeNothingAndExitWithTwo) {
    ok({"init"});
    ok({"add-controller"});
    ok({"plug", "0", "0"});
    const std::string d = dir.string();
    // Each row must fail on the state built above, where only port 0 has a disk. 281474976710656
    // is 2^48, one past the highest 48-bit LBA. The model's literal is split before the "e"
    // because the hex escape would otherwise take it in as another digit.
    const std::vector<std::vector<std::string>> bad = {
        {d},
        {d, "frobnicate"},
        {d, "init"},
        {d, "plug", "0"},
        {d, "plug", "0", "9"},
        {d, "plug", "x", "1"},
        {d, "plug", "0", "1", "--colour", "red"},
        {d, "plug", "0", "0"},
        {d, "plug", "0", "1", "--capacity-gb"},
        {d, "plug", "0", "1", "--capacity-gb", "-5"},
        {d, "plug", "0", "1", "--model", "Gr\xc3\xb6\xc3\x9f" "e"},
        {d, "create-raid", "0", "raid9", "0", "1"},
        {d, "create-raid", "0", "mirror", "0", "3"},
        {d, "fault", "0", "bogus"},
        {d, "fault", "0", "answer-on"},
        {d, "fault", "0", "unreadable"},
        {d, "fault", "0", "unreadable", "281474976710656"},
        {d, "fault", "16", "read"},
        {(base / "nowhere").string(), "show"},
    };
    const std::string before = slurp(dir / "state.json");
    for (const auto& args : bad) {
        const ProcessResult run = emu(args);
        // Joins the arguments for the messages, as a failure inside the loop would not tell which
        // row caused it.
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(run.code, 2) << line;
        EXPECT_NE(run.err.find("corvan-emu: "), std::string::npos) << line;
        EXPECT_EQ(slurp(dir / "state.json"), before) << line;
    }
    // Help needs no state directory and counts as success.
    EXPECT_EQ(emu({"--help"}).code, 0);
}

TEST_F(CorvanEmuTest, AnUnreadableStateExitsWithOne) {
    ok({"init"});
    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before the program starts.
    std::ofstream(dir / "state.json", std::ios::trunc) << "{ broken";
    const ProcessResult run = emu({dir.string(), "show"});
    // Exit code 1 stands for a state that cannot be loaded, as against 2 for bad arguments.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("state.json"), std::string::npos);
}

TEST_F(CorvanEmuTest, ADamagedStateNamesItsField) {
    ok({"init"});
    std::filesystem::copy_file(std::filesystem::path(DAMAGED_STATES_DIR) / "sector_number_of_20_digits.json",
                               dir / "state.json", std::filesystem::copy_options::overwrite_existing);
    const ProcessResult run = emu({dir.string(), "show"});
    EXPECT_EQ(run.code, 1);
    // Expects the whole beginning of the message: the file's path added by load, then the field's
    // path. It ends at "sectors" because a bad sector number is reported against the object that
    // holds the key.
    EXPECT_NE(run.err.find((dir / "state.json").string() + ": drives[0].plain.media.sectors"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace emu::test
