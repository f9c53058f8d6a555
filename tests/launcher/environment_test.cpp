/*
 * Checks the launcher's start-up helpers with tables of cases: a switch read from text, the
 * profile name filter, path resolution, the environment steps and the removal of options from the
 * argument vector. The environment cases run against a map instead of the process's own
 * environment, so that a whole result can be compared; the last test alone writes to the process.
 * The argument cases pass through a C vector built from strings, and for the profile option Qt's
 * own parser is then asked whether it agrees. The test with document names changes the working
 * directory for its duration.
 */
#include "launcher/environment.hpp"

#include <QCommandLineParser>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace zan::launcher {
namespace {

// An environment held in a map, standing for the parent's.
class map_environment final : public environment
{
  public:
    // Inside the initialiser's braces the name means the parameter, which hides the field, so the
    // given map is moved into the field.
    explicit map_environment(std::map<std::string, std::string> values)
      : values{ std::move(values) }
    {
    }
    std::optional<std::string> get(std::string const& name) const override
    {
        // An absent name gives nullopt and one set to nothing gives an empty string. The tables
        // rely on the difference, as for QT_STYLE_OVERRIDE, which has to be present and empty.
        auto const found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional{ found->second };
    }
    void set(std::string const& name, std::string const& value) override { values[name] = value; }
    void unset(std::string const& name) override { values.erase(name); }

    // Public so that a test can compare the entire environment at once and notice a variable too
    // many as well as one missing.
    std::map<std::string, std::string> values;
};

// Runs `take` over a C argument vector of `given` and returns what it left
// there, which must stay null-terminated.
template<typename Take>
std::vector<std::string> left_in_argv(std::vector<std::string> given, Take take)
{
    // The pointers lead into the strings of `given`, this function's own copy, which must not
    // change its size while `take` runs. The text behind them is writable, as in a real main.
    std::vector<char*> argv;
    for (auto& a : given)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The closing null is not counted: for "zan --player" the vector holds three pointers and argc
    // is 2.
    auto argc = static_cast<int>(given.size());
    take(argc, argv.data());
    // `take` gets argc by reference and may lower it. If one of three words is taken out, argc is
    // 2 and the null has to stand at index 2.
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    // Copies the words into strings of their own before the pointers end with this function. The
    // range stops short of the null, from which no string could be made.
    return { argv.begin(), argv.begin() + argc };
}

// The rows expect a whole word in any letter case or a leading integer equal to zero to turn it
// off: "0frames" reads as 0 and does, "7frames" reads as 7 and does not. "offf" is no known word,
// and the row of nines is too large for 64 bits, so both leave it on.
TEST(launcher_vsync, words_and_leading_integers_decide_and_anything_unreadable_keeps_it)
{
    struct row
    {
        const char* value;
        bool off;
    };
    for (auto const& [value, off] : { row{ "OFF", true },
                                      row{ "False", true },
                                      row{ "no", true },
                                      row{ "0", true },
                                      row{ "  -0", true },
                                      row{ "0frames", true },
                                      row{ "On", false },
                                      row{ "TRUE", false },
                                      row{ "yes", false },
                                      row{ "1", false },
                                      row{ "42", false },
                                      row{ "7frames", false },
                                      row{ "-3", false },
                                      row{ "", false },
                                      row{ "maybe", false },
                                      row{ "offf", false },
                                      row{ "99999999999999999999", false } }) {
        SCOPED_TRACE(value);
        EXPECT_EQ(turns_vsync_off(value), off);
    }
}

// Characters outside the ASCII letters and digits are dropped, not replaced, so "Zürich 2" becomes
// "zrich2" and "a/../b" loses the parts that would lead to another folder. The length counts after
// the filter: 255 letters and "-_" make 257 typed characters but still pass, while 256 letters
// give an empty name and not a shortened one.
TEST(launcher_profile, keeps_ascii_letters_and_digits_lower_cased)
{
    struct row
    {
        QString typed;
        std::string name;
    };
    for (auto const& [typed, name] : { row{ QStringLiteral("Default_1"), "default1" },
                                       row{ QStringLiteral("My-Profile"), "myprofile" },
                                       row{ QStringLiteral("---"), "" },
                                       row{ QString{}, "" },
                                       row{ QStringLiteral("Zürich 2"), "zrich2" },
                                       row{ QStringLiteral("ÄÖ"), "" },
                                       row{ QStringLiteral("a/../b"), "ab" },
                                       // A folder's name holds at most 255 bytes.
                                       row{ QString(255, u'a'), std::string(255, 'a') },
                                       row{ QString(256, u'a'), "" },
                                       row{ QString(255, u'a') + "-_", std::string(255, 'a') },
                                       row{ QString(300, u'b'), "" } }) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(filter_profile(typed), name);
    }
}

// A relative path starts at the executable's folder whether or not appdir is set, and its ".." is
// kept as written. An absolute path gets appdir in front, so /usr/share/x under /mnt/app becomes
// /mnt/app/usr/share/x. An appdir that is set but empty counts as none, and an empty path stays
// empty.
TEST(launcher_path, resolves_relative_paths_from_the_executable_and_absolute_ones_under_appdir)
{
    struct row
    {
        QString path;
        std::optional<QString> appdir;
        QString resolved;
    };
    auto const bin = QStringLiteral("/opt/zan/bin");
    for (auto const& [path, appdir, resolved] :
         { row{ QString{}, std::nullopt, QString{} },
           row{ QString{}, QStringLiteral("/mnt/app"), QString{} },
           row{ QStringLiteral("../Frameworks"),
                std::nullopt,
                QStringLiteral("/opt/zan/bin/../Frameworks") },
           row{ QStringLiteral("../Frameworks"),
                QStringLiteral("/mnt/app"),
                QStringLiteral("/opt/zan/bin/../Frameworks") },
           row{ QStringLiteral("/usr/share/x"),
                QStringLiteral("/mnt/app"),
                QStringLiteral("/mnt/app/usr/share/x") },
           row{ QStringLiteral("/usr/share/x"), QString{}, QStringLiteral("/usr/share/x") },
           row{ QStringLiteral("/usr/share/x"), std::nullopt, QStringLiteral("/usr/share/x") } }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(resolve_app_path(path, bin, appdir), resolved);
    }
}

// With APPDIR at /a and an old value of /x:/y, the result is /a/usr/lib:/x:/y. An empty old value
// must not leave a colon at the end, since the dynamic linker reads an empty entry as the current
// directory.
TEST(launcher_environment, the_library_path_is_prefixed_once_for_a_relocated_installation)
{
    struct row
    {
        std::map<std::string, std::string> parent;
        // What the call returns: the new value if it changed the variable, nullopt if there is no
        // need to start again.
        std::optional<std::string> exec_with;
        // What the variable holds afterwards, nullopt if it is still unset.
        std::optional<std::string> library_path;
    };
    for (auto const& [parent, exec_with, library_path] :
         { row{ {}, std::nullopt, std::nullopt },
           row{ { { "LD_LIBRARY_PATH", "/x" } }, std::nullopt, "/x" },
           row{ { { "APPDIR", "/a" } }, "/a/usr/lib", "/a/usr/lib" },
           row{ { { "APPDIR", "/a" }, { "LD_LIBRARY_PATH", "" } }, "/a/usr/lib", "/a/usr/lib" },
           row{ { { "APPDIR", "/a" }, { "LD_LIBRARY_PATH", "/x:/y" } },
                "/a/usr/lib",
                "/a/usr/lib:/x:/y" },
           row{ { { "APPDIR", "/a" }, { "LD_LIBRARY_PATH", "/a/usr/lib" } },
                std::nullopt,
                "/a/usr/lib" },
           row{ { { "APPDIR", "/a" }, { "LD_LIBRARY_PATH", "/a/usr/lib:/x" } },
                std::nullopt,
                "/a/usr/lib:/x" } }) {
        // Each row gets its own environment, because the call writes to it and the second call
        // below depends on what the first one left.
        auto env = map_environment{ parent };
        EXPECT_EQ(add_workaround_lib_path(env), exec_with);
        EXPECT_EQ(env.get("LD_LIBRARY_PATH"), library_path);
        // The re-executed process finds the folder in place and goes on.
        EXPECT_EQ(add_workaround_lib_path(env), std::nullopt);
    }
}

// All the steps that write the environment, in the order start-up runs them.
void run_environment_steps(environment& env, std::optional<std::string> const& profile)
{
    // The returned value is dropped, as these tests look at what the step wrote and start no new
    // process.
    add_workaround_lib_path(env);
    set_toolkit_variables(env);
    // Runs without a profile first, so that one inherited from the parent is gone even when the
    // second call below does not happen.
    apply_profile(env, std::nullopt);
    if (profile)
        apply_profile(env, profile);
    set_python_variables(env, "/b/bin/../Resources", "/b/bin/../Resources/python");
}

// The parent sets variables that the steps have to replace, empty, remove or leave alone, and
// HOME, which must come through untouched.
TEST(launcher_environment, the_steps_leave_the_start_up_table)
{
    auto const parent = std::map<std::string, std::string>{
        { "HOME", "/home/u" },
        { "ZAN_PROFILE", "parents" },
        { "QML2_IMPORT_PATH", "/q" },
        { "QT_PLUGIN_PATH", "/p" },
        { "QT_QPA_PLATFORM_PLUGIN_PATH", "/pp" },
        { "QT_STYLE_OVERRIDE", "kvantum" },
        { "PYTHONUSERBASE", "/home/u/.local" },
    };
    // What both runs end with. QT_STYLE_OVERRIDE and PYTHONUSERBASE are emptied and not removed,
    // although the parent gave them values.
    auto const common = std::map<std::string, std::string>{
        { "HOME", "/home/u" },
        { "QSG_RENDER_LOOP", "basic" },
        { "QT_STYLE_OVERRIDE", "" },
        { "QT_QUICK_CONTROLS_STYLE", "Fusion" },
        { "QSG_RHI_BACKEND", "opengl" },
        { "PYTHONUSERBASE", "" },
        { "PYTHONHOME", "/b/bin/../Resources" },
        { "PYTHONPATH", "/b/bin/../Resources/python" },
    };

    // Without -p the parent's profile goes; the toolkit's search paths stay.
    auto plain = map_environment{ parent };
    run_environment_steps(plain, std::nullopt);
    auto expected = common;
    // insert keeps a key that is already there, so a name added here must not be among the common
    // ones, or its new value would be lost without notice.
    expected.insert({ { "QML2_IMPORT_PATH", "/q" },
                      { "QT_PLUGIN_PATH", "/p" },
                      { "QT_QPA_PLATFORM_PLUGIN_PATH", "/pp" } });
    EXPECT_EQ(plain.values, expected);

    // A relocated installation with a profile.
    auto relocated_parent = parent;
    // With APPDIR set the library path has to appear, and in this run the parent's three toolkit
    // search paths must be gone.
    relocated_parent["APPDIR"] = "/mnt/z";
    auto relocated = map_environment{ relocated_parent };
    run_environment_steps(relocated, "default1");
    // Starts again from the common part, because `expected` still holds the search paths of the
    // first run.
    expected = common;
    expected.insert({ { "APPDIR", "/mnt/z" },
                      { "LD_LIBRARY_PATH", "/mnt/z/usr/lib" },
                      { "ZAN_PROFILE", "default1" } });
    EXPECT_EQ(relocated.values, expected);
}

// Each occurrence goes, and the words left keep their order: with the flag at the second and the
// fifth place of six words, four remain. The result says whether there was at least one.
TEST(launcher_arguments, the_player_flag_is_taken_out_wherever_it_stands)
{
    struct row
    {
        std::vector<std::string> given;
        bool found;
        std::vector<std::string> left;
    };
    for (auto const& [given, found, left] :
         { row{ { "zan" }, false, { "zan" } },
           row{ { "zan", "--player" }, true, { "zan" } },
           row{ { "zan", "--player", "song.zan" }, true, { "zan", "song.zan" } },
           row{ { "zan", "song.zan", "--player" }, true, { "zan", "song.zan" } },
           row{ { "zan", "--player", "-p", "x", "--player", "b.zip" },
                true,
                { "zan", "-p", "x", "b.zip" } },
           // Only the whole word: a document may be named like the flag's tail.
           row{ { "zan", "--players", "player" }, false, { "zan", "--players", "player" } },
           // The program's own name is never taken, nor is anything of an
           // empty argument list.
           row{ { "--player", "a" }, false, { "--player", "a" } },
           row{ { "--player" }, false, { "--player" } },
           row{ {}, false, {} } }) {
        SCOPED_TRACE(::testing::PrintToString(given));
        auto const rest = zan::launcher::left_in_argv(given, [&](int& argc, char** argv) {
            // Checked in here because left_in_argv hands back only the words and not what the call
            // returned.
            EXPECT_EQ(take_flag(argc, argv, "--player"), found);
        });
        EXPECT_EQ(rest, left);
    }
}

// The value may be the next word or be joined to the option, so "-p work" takes two words out of
// the vector while "-pwork", "-p=work" and "--profile=work" take one. Only the first equals sign
// separates: "--profile=a=b" gives "a=b".
TEST(launcher_arguments, the_profile_option_is_taken_out_in_every_form_the_parser_reads)
{
    struct row
    {
        std::vector<std::string> given;
        // nullopt means that no profile was taken, which differs from an empty one: "--profile="
        // gives an empty string.
        std::optional<std::string> value;
        std::vector<std::string> left;
    };
    using none = std::optional<std::string>;
    for (auto const& [given, value, left] :
         { row{ { "zan" }, none{}, { "zan" } },
           row{ { "zan", "song.zan" }, none{}, { "zan", "song.zan" } },
           row{ { "zan", "-p", "work", "song.zan" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "song.zan", "-p", "work" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "--profile", "work", "song.zan" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "--profile=work", "song.zan" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "--profile=a=b" }, "a=b", { "zan" } },
           row{ { "zan", "-pwork", "song.zan" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "-p=work", "song.zan" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "--p", "work", "song.zan" }, "work", { "zan", "song.zan" } },
           row{ { "zan", "--p=work" }, "work", { "zan" } },
           // The parser reads a word behind one dash as compacted options.
           row{ { "zan", "-profile", "song.zan" }, "rofile", { "zan", "song.zan" } },
           // The value is the next argument whatever it looks like.
           row{ { "zan", "-p", "--", "song.zan" }, "--", { "zan", "song.zan" } },
           row{ { "zan", "-p", "-x", "song.zan" }, "-x", { "zan", "song.zan" } },
           row{ { "zan", "--profile", "song.zan" }, "song.zan", { "zan" } },
           // Empty values stay values, for the check to refuse.
           row{ { "zan", "-p", "", "song.zan" }, "", { "zan", "song.zan" } },
           row{ { "zan", "--profile=", "song.zan" }, "", { "zan", "song.zan" } },
           // The last one given holds; every one goes.
           row{ { "zan", "-p", "a", "song.zan", "--profile=b" }, "b", { "zan", "song.zan" } },
           // Other options stay for the parser; a bare dash is an argument.
           row{ { "zan", "-", "-p", "a", "--help" }, "a", { "zan", "-", "--help" } },
           row{ { "zan", "--pro", "a" }, none{}, { "zan", "--pro", "a" } },
           row{ { "zan", "--profiles=a", "-q" }, none{}, { "zan", "--profiles=a", "-q" } },
           // Behind another short option: version or help end the process.
           row{ { "zan", "-vp", "a" }, none{}, { "zan", "-vp", "a" } },
           // After "--" everything is an argument.
           row{ { "zan", "--", "-p", "a" }, none{}, { "zan", "--", "-p", "a" } },
           // Without its value the option stays: the parser says it is missing.
           row{ { "zan", "song.zan", "-p" }, none{}, { "zan", "song.zan", "-p" } },
           row{ { "zan", "-p", "a", "--profile" }, "a", { "zan", "--profile" } },
           // The toolkit's own options and their values are not compacted profiles.
           row{ { "zan", "-platform", "xcb", "song.zan" },
                none{},
                { "zan", "-platform", "xcb", "song.zan" } },
           row{ { "zan", "-platformtheme", "gtk3", "-p", "a" },
                "a",
                { "zan", "-platformtheme", "gtk3" } },
           row{ { "zan", "-plugin", "evdevtouch", "song.zan" },
                none{},
                { "zan", "-plugin", "evdevtouch", "song.zan" } },
           row{
             { "zan", "-psn_0_4711", "song.zan" }, none{}, { "zan", "-psn_0_4711", "song.zan" } },
           // Never the program's own name.
           row{ { "-p", "a" }, none{}, { "-p", "a" } },
           row{ {}, none{}, {} } }) {
        SCOPED_TRACE(::testing::PrintToString(given));
        auto const rest = zan::launcher::left_in_argv(given, [&](int& argc, char** argv) {
            EXPECT_EQ(take_option_value(argc, argv, 'p', "profile"), value);
        });
        // A wrong remainder ends the test here, since the comparison with Qt below parses `left`
        // and would only add failures that follow from this one.
        ASSERT_EQ(rest, left);

        // Qt's own parser reads the same value from what was given and the
        // same arguments from what is left, where the profile is gone; the
        // toolkit's options never reach it.
        if (given.empty() || std::any_of(given.begin(), given.end(), [](std::string const& w) {
                // Qt's bare parser would read "-platform" as -p with the value "latform", so a row
                // with such a word is not compared with it.
                return w.starts_with("-pl") || w.starts_with("-psn_");
            }))
            continue;
        auto const parse = [](std::vector<std::string> const& words) {
            // Held by pointer because a QCommandLineParser can be neither copied nor moved, yet
            // has to leave this function together with the result.
            auto parser = std::make_unique<QCommandLineParser>();
            parser->addHelpOption();
            parser->addVersionOption();
            // The third argument names the value, and that is what makes Qt expect one; without it
            // the option would be a mere switch.
            parser->addOption(
              QCommandLineOption{ { QStringLiteral("p"), QStringLiteral("profile") },
                                  QStringLiteral("profile"),
                                  QStringLiteral("profile") });
            QStringList list;
            for (auto const& w : words)
                list << QString::fromStdString(w);
            // parse() reports an error through its result, while process() would end the test
            // program.
            auto const ok = parser->parse(list);
            return std::pair{ ok, std::move(parser) };
        };
        auto const [before_ok, before] = parse(given);
        auto const [after_ok, after] = parse(left);
        // What Qt refuses at first it must still refuse afterwards, such as the unknown "--pro" or
        // a "--profile" without its value: taking the profile out must not hide the user's
        // mistake.
        if (!before_ok) {
            EXPECT_FALSE(after_ok);
            continue;
        }
        ASSERT_TRUE(after_ok) << after->errorText().toStdString();
        // Version or help end the process the same way, the profile unread.
        if (before->isSet(QStringLiteral("v")) || before->isSet(QStringLiteral("h"))) {
            // In "-vp a" Qt finds both options while `value` is nullopt, so the comparisons
            // further down would not hold for that row.
            EXPECT_EQ(after->isSet(QStringLiteral("v")), before->isSet(QStringLiteral("v")));
            EXPECT_EQ(after->isSet(QStringLiteral("h")), before->isSet(QStringLiteral("h")));
            continue;
        }
        // Presence is compared by itself because value() gives an empty string for an option that
        // is not set, too.
        EXPECT_EQ(before->isSet(QStringLiteral("p")), value.has_value());
        if (value) {
            // For a profile given twice value() returns the last one, so "-p a" followed by
            // "--profile=b" has to be b on both sides.
            EXPECT_EQ(before->value(QStringLiteral("p")).toStdString(), *value);
        }
        EXPECT_FALSE(after->isSet(QStringLiteral("p")));
        // In "-p -- song.zan" the dashes are the option's value and end no options, so song.zan is
        // the one argument before and after.
        EXPECT_EQ(before->positionalArguments(), after->positionalArguments());
    }
}

// Documents whose names begin with a dash: after "--", or naming an
// existing file, they reach the root as its only argument and the parser
// never reads them as options.
TEST(launcher_arguments, documents_named_like_options_reach_the_root)
{
    // The process id keeps test programs that run at the same time out of each other's folder.
    auto const folder =
      std::filesystem::temp_directory_path() / ("zan-launcher-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Has to be read before the change below, as it is the way back.
    auto const back = std::filesystem::current_path();
    // The names in the rows are relative, so they name existing files only while this folder is
    // the working directory.
    std::filesystem::current_path(folder);
    struct restore
    {
        // Filled by position from { folder, back }; both have the same type, so swapping them
        // would compile and remove the wrong folder.
        std::filesystem::path folder, back;
        ~restore()
        {
            // Goes back first, since some systems refuse to remove a folder that is a process's
            // working directory. As a destructor this also runs when an ASSERT leaves the test
            // early.
            std::filesystem::current_path(back);
            std::filesystem::remove_all(folder);
        }
    } const restore_cwd{ folder, back };
    // Only these two names exist. "-missing.zancomposer" and "-prelude.zancomposer" are not
    // created, and their rows depend on that.
    for (auto const* name : { "-private.zancomposer", "--x.zancomposer" })
        std::ofstream{ name } << "{}";

    struct row
    {
        std::vector<std::string> given;
        std::optional<std::string> profile;
        std::vector<std::string> root_sees; // the arguments after the program's name
    };
    using none = std::optional<std::string>;
    // In "-p work -- -p" the first two words give the profile, the dashes go, and the last word
    // stays as a document. Of two "--" only the first goes. "-prelude.zancomposer" names no file
    // and is therefore read as -p with the value "relude.zancomposer", which leaves no document.
    for (auto const& [given, profile, root_sees] :
         { row{ { "zan", "-private.zancomposer" }, none{}, { "-private.zancomposer" } },
           row{ { "zan", "--x.zancomposer" }, none{}, { "--x.zancomposer" } },
           row{
             { "zan", "-p", "work", "-private.zancomposer" }, "work", { "-private.zancomposer" } },
           row{ { "zan", "--", "-missing.zancomposer" }, none{}, { "-missing.zancomposer" } },
           row{ { "zan", "-p", "work", "--", "-p" }, "work", { "-p" } },
           row{ { "zan", "--", "--", "-x" }, none{}, { "--", "-x" } },
           // A name that is no file is still an option.
           row{ { "zan", "-pwork", "song.zan" }, "work", { "song.zan" } },
           row{ { "zan", "-prelude.zancomposer" }, "relude.zancomposer", {} } }) {
        SCOPED_TRACE(::testing::PrintToString(given));
        std::optional<std::string> taken;
        std::optional<int> documents_from;
        auto const rest = zan::launcher::left_in_argv(given, [&](int& argc, char** argv) {
            // The order matters: the profile is looked for while "--" still stands, since without
            // it a "-p" behind it would look like the option.
            taken = take_option_value(argc, argv, 'p', "profile");
            documents_from = take_end_of_options(argc, argv);
        });
        EXPECT_EQ(taken, profile);
        // The program's name must be left, or begin() + 1 below would lie beyond the end.
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(std::vector<std::string>(rest.begin() + 1, rest.end()), root_sees);

        QStringList arguments;
        for (auto const& w : rest)
            arguments << QString::fromStdString(w);
        QCommandLineParser parser;
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(QCommandLineOption{ { QStringLiteral("p"), QStringLiteral("profile") },
                                             QStringLiteral("profile"),
                                             QStringLiteral("profile") });
        // The "--" is already gone, so Qt would refuse a plain "-missing.zancomposer" as an
        // unknown option. parser_arguments gets documents_from so that such words reach the parser
        // as documents.
        ASSERT_TRUE(parser.parse(parser_arguments(arguments, documents_from)))
          << parser.errorText().toStdString();
        // The row ending in "-- -p" is the one at stake: its last word must not count as the
        // option again.
        EXPECT_FALSE(parser.isSet(QStringLiteral("p")));
    }
}

// Uses a variable of its own and removes it at the end, so other tests in the same process see no
// change. A value set to empty must read back as empty and not as unset.
TEST(launcher_environment, the_process_environment_reads_and_writes_this_process)
{
    auto env = process_environment{};
    env.set("ZAN_LAUNCHER_TEST_VALUE", "a b");
    EXPECT_EQ(env.get("ZAN_LAUNCHER_TEST_VALUE"), "a b");
    env.set("ZAN_LAUNCHER_TEST_VALUE", "");
    EXPECT_EQ(env.get("ZAN_LAUNCHER_TEST_VALUE"), "");
    env.unset("ZAN_LAUNCHER_TEST_VALUE");
    EXPECT_EQ(env.get("ZAN_LAUNCHER_TEST_VALUE"), std::nullopt);
}

} // namespace
} // namespace zan::launcher
