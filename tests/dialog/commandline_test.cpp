// The arguments of quillon: at most one FILE, which may look like an option after "--".

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dialog/commandline.h"

namespace quillon {
namespace {

TEST(DialogArgumentsTest, TakeAtMostOneFileAndTheirOwnOptions)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> file;
        bool help;
        bool version;
        std::optional<std::string> usageError;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt, false, false, std::nullopt},
        {"a FILE", {"run one.pdb"}, "run one.pdb", false, false, std::nullopt},
        {"- is a FILE", {"-"}, "-", false, false, std::nullopt},
        {"an empty FILE", {""}, "", false, false, std::nullopt},
        {"-- before a FILE like an option", {"--", "--help"}, "--help", false, false, std::nullopt},
        {"-- twice", {"--", "--"}, "--", false, false, std::nullopt},
        {"--help beside a FILE", {"run.pdb", "--help"}, "run.pdb", true, false, std::nullopt},
        {"--version", {"--version"}, std::nullopt, false, true, std::nullopt},
        {"a second FILE", {"a.pdb", "b.pdb"}, "a.pdb", false, false, "only one FILE may be given"},
        {"a second FILE after --", {"a.pdb", "--", "-b"}, "a.pdb", false, false,
         "only one FILE may be given"},
        {"an unknown option", {"--force", "run.pdb"}, std::nullopt, false, false, "unknown option --force"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogArguments parsed = parseDialogArguments(c.arguments);
        EXPECT_EQ(parsed.file, c.file);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.usageError, c.usageError);
    }
}

} // namespace
} // namespace quillon
