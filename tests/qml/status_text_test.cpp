/*
 * Feeds raw log lines to three text functions and compares the results, letter for letter, with
 * the texts expected. The first table checks a line's short text and its level together; the
 * second checks the tooltip, whose wording depends on that level. The rows share nothing, so a new
 * case is one more row.
 */
#include "qml/status_text.hpp"

#include <gtest/gtest.h>

// Log lines as the status row tells them: what happened, without the time,
// the level, the failing call's name or the folders of a path.
namespace zan::qml {
namespace {

TEST(qml_status_text, a_log_line_in_short)
{
    struct row
    {
        char const* line;
        char const* shown;
        // Empty when the line has no stamp and level in brackets, as in the last two rows.
        char const* level;
    };
    for (
      auto const& r : {
        // The stamps have three, one or no digits after the second's point. A path shrinks to its
        // last part, so /tmp/x/.zancomposer becomes .zancomposer, but 1/2, 48000/s and a lone /
        // stay.
        row{ "[2026-12-17 02:40:01.123] [info] auto-playing\n", "Auto-playing", "info" },
        row{ "[2026-12-17 02:40:01.123] [zan] [warning] section id 3 not found, was it removed?",
             "Section id 3 not found, was it removed?",
             "warning" },
        row{ "[2026-12-17 02:40:01] [error] error on save: invalid file_path: no file name in "
             "/tmp/x/.zancomposer",
             "Invalid file_path: no file name in .zancomposer",
             "error" },
        row{
          "[2026-12-17 02:40:01.5] [error] error on save: invalid file_path: /home/a/b is a folder",
          "Invalid file_path: b is a folder",
          "error" },
        row{
          "[2026-12-17 02:40:01.123] [critical] could not open '/home/me/My music/bass.wav': gone.",
          "Could not open 'bass.wav': gone.",
          "critical" },
        row{ "[2026-12-17 02:40:01.123] [info] loaded file:///srv/songs/a.zip, (3 files) from "
             "/srv/songs/",
             "Loaded a.zip, (3 files) from songs",
             "info" },
        row{ "[2026-12-17 02:40:01.123] [info] saved to (/tmp/z/out.wav); ratio 1/2 at 48000/s, "
             "root /",
             "Saved to (out.wav); ratio 1/2 at 48000/s, root /",
             "info" },
        row{ "a line of another pattern: /var/log/x.txt", "A line of another pattern: x.txt", "" },
        row{ "", "", "" },
      }) {
        // EXPECT_EQ goes on after a mismatch, so the trace tells which row it came from.
        SCOPED_TRACE(r.line);
        EXPECT_EQ(short_status(QString::fromUtf8(r.line)).toStdString(), r.shown);
        EXPECT_EQ(status_level(QString::fromUtf8(r.line)).toStdString(), r.level);
    }
}

// The tooltip tells the line in sentences: no stamp, no folders, and where
// the rest is.
TEST(qml_status_text, a_log_line_as_a_tooltip)
{
    struct row
    {
        char const* line;
        char const* tip;
    };
    for (auto const& r : {
           // A full stop is added where the text ends without a mark: settings.json gets one,
           // "removed?" does not. Info opens the second sentence with "At", warning with "A
           // warning at", critical with "An error at"; blanks alone give no tip.
           row{
             "[2026-12-17 02:40:01.123] [info] saved settings: /home/a/.config/zan/settings.json",
             "Saved settings: settings.json.\nAt 02:40:01; the Log has the whole line." },
           row{ "[2026-12-17 02:40:01.123] [zan] [warning] section id 3 not found, was it removed?",
                "Section id 3 not found, was it removed?\nA warning at 02:40:01; the Log has the "
                "whole line." },
           row{ "[2026-12-17 02:40:01] [critical] could not open '/m/bass.wav': gone.",
                "Could not open 'bass.wav': gone.\nAn error at 02:40:01; the Log has the whole "
                "line." },
           row{ "a line of another pattern",
                "A line of another pattern.\nThe Log has the whole line." },
           row{ "  ", "" },
         }) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(status_tip(QString::fromUtf8(r.line)).toStdString(), r.tip);
    }
}

} // namespace
} // namespace zan::qml
