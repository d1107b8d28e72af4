// The override that names the drives: the same on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive_list.h"

namespace corvan {
namespace {

struct ListCase {
    const char* name;
    std::string value;
    std::vector<std::string> paths;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class DriveList : public ::testing::TestWithParam<ListCase> {};

TEST_P(DriveList, CorvanDrivesNamesTheDrivesInOrder) {
    EXPECT_EQ(ParseDriveList(GetParam().value), GetParam().paths);
}

std::string SeventeenPaths() {
    std::string list;
    for (int i = 0; i < 17; ++i) list += "/d" + std::to_string(i) + ",";
    return list;
}

std::vector<std::string> FirstSixteenPaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) paths.push_back("/d" + std::to_string(i));
    return paths;
}

INSTANTIATE_TEST_SUITE_P(
    Override, DriveList,
    ::testing::Values(ListCase{"Empty", "", {}}, ListCase{"One", "/dev/sdb", {"/dev/sdb"}},
                      ListCase{"BlanksTrimmed", " /a.img ,\t/dev/loop3 ", {"/a.img", "/dev/loop3"}},
                      ListCase{"EmptyEntriesSkipped", ",/a,,/b,", {"/a", "/b"}},
                      ListCase{"AtMostSixteen", SeventeenPaths(), FirstSixteenPaths()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvan
