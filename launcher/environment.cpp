/*
 * Prepares the environment variables and the argument list that the GUI toolkit, the interpreter
 * and the option parser later read. The setters work through the environment interface, so they
 * run against any implementation of it. The functions that take options edit argv in place: they
 * keep argv[0] and the order of the rest, close the gaps and null the freed slots.
 * take_end_of_options goes after take_option_value, which needs the "--" to know where to stop,
 * and its result tells parser_arguments where the documents begin.
 */
#include "launcher/environment.hpp"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zan::launcher {

// An unset variable gives nullopt, while one set to nothing gives an empty string. The text is
// copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> process_environment::get(std::string const& name) const
{
    if (auto const* value = std::getenv(name.c_str()))
        return std::string{ value };
    return std::nullopt;
}

void process_environment::set(std::string const& name, std::string const& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

void process_environment::unset(std::string const& name)
{
    ::unsetenv(name.c_str());
}

QString resolve_app_path(QString const& path,
                         QString const& app_dir,
                         std::optional<QString> const& appdir)
{
    if (path.isEmpty())
        return path;
    // With appdir "/mnt/app", "/usr/share/x" becomes "/mnt/app/usr/share/x"; without one it stays
    // as it is. Relative paths go under app_dir in both cases.
    if (path.startsWith(u'/'))
        return appdir ? *appdir + path : path;
    return app_dir + u'/' + path;
}

QString resolve_app_path(QString const& path)
{
    auto const appdir = qEnvironmentVariableIsSet("APPDIR")
                          ? std::optional<QString>{ qEnvironmentVariable("APPDIR") }
                          : std::nullopt;
    return resolve_app_path(path, QCoreApplication::applicationDirPath(), appdir);
}

std::optional<std::string> add_workaround_lib_path(environment& env)
{
    auto const appdir = env.get("APPDIR");
    if (!appdir)
        return std::nullopt;
    auto const lib = *appdir + "/usr/lib";
    auto const old = env.get("LD_LIBRARY_PATH").value_or("");
    // Returns the folder only when the variable was changed, so a process that inherits the result
    // gets nullopt and does not add it again.
    if (old.starts_with(lib))
        return std::nullopt;
    // The colon is left out when there is no old value, since the loader reads an empty entry as
    // the current directory.
    env.set("LD_LIBRARY_PATH", old.empty() ? lib : lib + ":" + old);
    return lib;
}

void set_toolkit_variables(environment& env)
{
    env.set("QSG_RENDER_LOOP", "basic");
    env.set("QT_STYLE_OVERRIDE", "");
    env.set("QT_QUICK_CONTROLS_STYLE", "Fusion");
    env.set("QSG_RHI_BACKEND", "opengl");
    // Inherited search paths could lead a bundled Qt to modules and plugins of another
    // installation.
    if (env.get("APPDIR")) {
        env.unset("QML2_IMPORT_PATH");
        env.unset("QT_PLUGIN_PATH");
        env.unset("QT_QPA_PLATFORM_PLUGIN_PATH");
    }
}

bool turns_vsync_off(std::string const& value)
{
    auto lower = value;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "yes" || lower == "true" || lower == "on")
        return false;
    if (lower == "no" || lower == "false" || lower == "off")
        return true;
    char* end = nullptr;
    // strtol sets errno on failure but does not reset it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    auto const number = std::strtol(lower.c_str(), &end, 10);
    // No digits or beyond an int: unreadable, so the default stays.
    if (end == lower.c_str() || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    // Leading digits are enough: "0 frames" reads as 0 and turns it off, while "2" leaves it on.
    return number == 0;
}

// Keeps ASCII letters, lowered, and digits: "My-Profile_2" becomes "myprofile2". An empty result
// means that nothing was left or that the name was too long.
std::string filter_profile(QString const& value)
{
    std::string name;
    for (auto const c : value) {
        auto const u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            name += static_cast<char>(u);
        else if (u >= 'A' && u <= 'Z')
            name += static_cast<char>(u - 'A' + 'a');
    }
    // It names a folder, whose name may not be longer.
    if (name.size() > max_profile_length)
        return {};
    return name;
}

void apply_profile(environment& env, std::optional<std::string> const& profile)
{
    // Cleared first, so a profile inherited from the parent process does not survive when none is
    // given.
    env.unset("ZAN_PROFILE");
    if (profile)
        env.set("ZAN_PROFILE", *profile);
}

// Has to run before the interpreter starts, as that is when it reads these variables.
void set_python_variables(environment& env, std::string const& home, std::string const& module_path)
{
    env.set("PYTHONUSERBASE", "");
    env.set("PYTHONHOME", home);
    env.set("PYTHONPATH", module_path);
}

// Removes every occurrence of the flag. kept never gets ahead of i, so no argument is overwritten
// before it is read: "prog x --flag y" becomes "prog x y" with argc 3.
bool take_flag(int& argc, char** argv, std::string_view flag)
{
    int kept = argc > 0 ? 1 : 0;
    bool found = false;
    for (int i = kept; i < argc; ++i) {
        if (argv[i] && flag == argv[i])
            found = true;
        else
            argv[kept++] = argv[i];
    }
    for (int i = kept; i < argc; ++i)
        argv[i] = nullptr;
    argc = kept;
    return found;
}

namespace {

// A document named like an option ("-x.zancomposer") is still a document.
bool names_existing_file(std::string_view arg)
{
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    auto const path = std::filesystem::path{ arg };
    return !arg.empty() && std::filesystem::exists(path, ec) &&
           !std::filesystem::is_directory(path, ec);
}

// Single-dash options of the GUI toolkit that a compacted short option could
// be read into ("-platform xcb" is no profile "latform").
bool is_toolkit_option(std::string_view arg)
{
    for (auto const* name : { "-platform", "-platformpluginpath", "-platformtheme", "-plugin" })
        if (arg == name)
            return true;
    return arg.starts_with("-psn_");
}

} // namespace

// Accepts "--name v", "--name=v", "-n v", "-nv" and "-n=v", and also the short letter behind two
// dashes. When the option is repeated, the last value found wins.
std::optional<std::string> take_option_value(int& argc,
                                             char** argv,
                                             char short_name,
                                             std::string_view long_name)
{
    std::optional<std::string> value;
    int kept = argc > 0 ? 1 : 0;
    int i = kept;
    auto const keep = [&](int n) {
        // Bounded by argc, so a toolkit option at the very end, kept with a count of 2, moves just
        // itself.
        for (; n > 0 && i < argc; --n)
            argv[kept++] = argv[i++];
    };
    // The value after the option's own argument, when there is one.
    auto const take_next = [&] {
        // An option with no argument after it stays in argv and sets no value.
        if (i + 1 >= argc) {
            keep(1);
            return;
        }
        value = std::string{ argv[i + 1] };
        i += 2;
    };
    while (i < argc) {
        auto const arg = std::string_view{ argv[i] ? argv[i] : "" };
        if (arg == "--") {
            keep(argc - i);
            break;
        }
        if (names_existing_file(arg)) {
            keep(1);
        } else if (arg.starts_with("--")) {
            auto const name_and_value = arg.substr(2);
            auto const assign = name_and_value.find('=');
            auto const name = name_and_value.substr(0, assign);
            if (name != long_name && !(name.size() == 1 && name[0] == short_name)) {
                keep(1);
            } else if (assign != std::string_view::npos) {
                // Splits at the first '=' only: "--name=a=b" gives "a=b", and "--name=" gives an
                // empty string, which is distinct from nullopt.
                value = std::string{ name_and_value.substr(assign + 1) };
                ++i;
            } else {
                take_next();
            }
        } else if (is_toolkit_option(arg)) {
            // The toolkit's own options, which the application object takes
            // out before any parser reads the rest: they stay, with their values.
            keep(arg.starts_with("-psn_") ? 1 : 2);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == short_name) {
            // Compacted: the rest of the argument is the value, past an '='.
            auto rest = arg.substr(2);
            if (rest.empty()) {
                take_next();
            } else {
                if (rest[0] == '=')
                    rest.remove_prefix(1);
                value = std::string{ rest };
                ++i;
            }
        } else {
            // Positional, another option, or one compacted behind another
            // short option (help and version: the process ends with those).
            keep(1);
        }
    }
    for (int j = kept; j < argc; ++j)
        argv[j] = nullptr;
    argc = kept;
    return value;
}

// Removes the first "--" and returns the index where the arguments after it now begin: "prog a --
// b c" becomes "prog a b c" and gives 2. Any later "--" stays as an ordinary argument.
std::optional<int> take_end_of_options(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || std::string_view{ argv[i] } != "--")
            continue;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
        return i;
    }
    return std::nullopt;
}

// documents_from must be an index into this same list. Element 0 is kept without a test, because
// the program's own path usually names an existing file.
QStringList parser_arguments(QStringList const& arguments, std::optional<int> documents_from)
{
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        if (documents_from && i >= *documents_from)
            break;
        if (i == 0 || !names_existing_file(arguments[i].toLocal8Bit().toStdString()))
            kept.append(arguments[i]);
    }
    return kept;
}

} // namespace zan::launcher
