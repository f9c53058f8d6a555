#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The launcher's start-up decisions as plain functions over a given
// environment, so that each can be checked without starting a process.
namespace zan::launcher {

class environment
{
  public:
    virtual ~environment() = default;
    virtual std::optional<std::string> get(std::string const& name) const = 0;
    virtual void set(std::string const& name, std::string const& value) = 0;
    virtual void unset(std::string const& name) = 0;
};

// The environment of this process.
class process_environment final : public environment
{
  public:
    std::optional<std::string> get(std::string const& name) const override;
    void set(std::string const& name, std::string const& value) override;
    void unset(std::string const& name) override;
};

// A bundle-relative location: a relative path from the executable's folder,
// an absolute one under `APPDIR` when that is set; an empty path stays empty.
QString resolve_app_path(QString const& path,
                         QString const& app_dir,
                         std::optional<QString> const& appdir);
// The same from the running application's folder and the process's `APPDIR`.
QString resolve_app_path(QString const& path);

// A relocated installation needs its own library folder first on the loader's
// path: returns that folder when `LD_LIBRARY_PATH` had to be changed for it
// (the process must then re-execute itself), nothing otherwise.
std::optional<std::string> add_workaround_lib_path(environment& env);

// The scene graph, style and rendering variables; a relocated installation
// drops the search paths that would point into the system's Qt.
void set_toolkit_variables(environment& env);

// Whether the value of `ZAN_VSYNC` turns vertical sync off: the words no,
// false, off or a leading integer 0. Anything unreadable keeps it on.
bool turns_vsync_off(std::string const& value);

// The profile name kept from the option's value: its ASCII letters and digits,
// lower-cased. Empty when nothing is left or more than a folder's name can
// hold (`max_profile_length`), which the caller refuses.
inline constexpr std::size_t max_profile_length = 255;
std::string filter_profile(QString const& value);

// `ZAN_PROFILE` is only ever what this run was given, never the parent's.
void apply_profile(environment& env, std::optional<std::string> const& profile);

// Takes every argument equal to `flag` out of argv (argc shrinks, the order
// of the rest stays, argv[argc] stays null) and says whether there was one.
// Runs before the application object copies the arguments, so the root sees
// a document as the only argument with or without the flag.
bool take_flag(int& argc, char** argv, std::string_view flag);

// Takes an option with a value out of argv in every form the command-line
// parser reads (`-p X`, `-pX`, `-p=X`, `--name X`, `--name=X`, `--p X`), up
// to a `--`, and returns the last value given: the root then sees a
// document as the only argument with or without the option. An option
// missing its value stays, for the parser to refuse, and so does an argument
// naming an existing file ("-private.zancomposer" is a document).
std::optional<std::string> take_option_value(int& argc,
                                             char** argv,
                                             char short_name,
                                             std::string_view long_name);

// Takes the first `--` out of argv (argc shrinks, argv[argc] stays null) and
// returns where the arguments after it now start: documents, whatever they
// look like, which the root then sees as its arguments.
std::optional<int> take_end_of_options(int& argc, char** argv);

// The arguments for the command-line parser: all but the documents, which
// are those from `documents_from` on and any naming an existing file.
QStringList parser_arguments(QStringList const& arguments, std::optional<int> documents_from);

// The embedded interpreter's home and module folder; the user's own site
// folder stays out of it.
void set_python_variables(environment& env,
                          std::string const& home,
                          std::string const& module_path);

} // namespace zan::launcher
