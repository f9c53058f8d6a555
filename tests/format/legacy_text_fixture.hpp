#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

namespace zan::format::test {

// Writes legacy text documents line by line, numbering the lines.
class legacy_text
{
  public:
    // The header of a document: `rows` are the weights of each matrix row
    // (the label is added), `starts` the start row, `bars` the eight bar
    // count weights of each section (columns 4 8 16 24 32 1 2 64).
    legacy_text(std::vector<std::string> const& rows,
                std::string const& starts,
                std::vector<std::string> const& bars,
                std::string const& tempo = "120")
    {
        auto const count = rows.size();
        add(fmt::format("sections {}", count));
        add("tempo " + tempo);
        add(fmt::format("arraylength {}", count + 2));
        std::string columns = "0";
        for (std::size_t k = 1; k <= count; ++k)
            columns += fmt::format(" {}", k);
        add(columns);
        for (std::size_t k = 0; k < rows.size(); ++k)
            add(fmt::format("{} {}", k + 1, rows[k]));
        add("St " + starts);
        add(fmt::format("exits {}", count + 1));
        add("0 4 8 16 24 32 1 2 64 Pot");
        for (std::size_t k = 0; k < bars.size(); ++k)
            add(fmt::format("{} {} 0", k + 1, bars[k]));
    }

    // One track block: its sound file line, then its region rows.
    legacy_text& block(int number,
                       std::string const& file,
                       std::vector<std::string> const& rows = {},
                       int link = 0,
                       std::string const& period = "0")
    {
        add(fmt::format("regiondef {} {}", number, rows.size() + 1));
        add(fmt::format("{} soundfile {} {} {} 0", number, file, period, link));
        for (auto const& row : rows)
            add(fmt::format("{} {}", number, row));
        return *this;
    }

    legacy_text& add(std::string const& line)
    {
        text_ += fmt::format("{}, {};\n", next_++, line);
        return *this;
    }

    std::string const& str() const { return text_; }

  private:
    std::string text_;
    int next_ = 0;
};

// A region row: excerpt A to B (ms), the playlist, then the flags.
inline std::string region_row(double a,
                              double b,
                              std::string const& playlist,
                              long long repeats = 1,
                              int overrun = 0,
                              int file_relative = 0,
                              double offset = 0,
                              int unlinked = 0)
{
    return fmt::format("{} {} {} 0 10 20 \"{}\" 75 3 0 0 {} {} {} {}",
                       a,
                       b,
                       repeats,
                       playlist,
                       overrun,
                       file_relative,
                       offset,
                       unlinked);
}

// One bar under the column "1": 2 s at tempo 120; "0 0 ... 1" is 64 bars.
inline std::string const one_bar = "0 0 0 0 0 1 0 0";
inline std::string const two_bars = "0 0 0 0 0 0 1 0";

} // namespace zan::format::test
