/*
 * Puts a std::istream over borrowed characters: the buffer's get area is the text itself, so
 * reading and seeking only move pointers.
 */
#pragma once

#include <istream>
#include <streambuf>
#include <string_view>

namespace zan::format {

// An input stream over text that someone else keeps alive, read in place
// and seekable, so a look-ahead can go back without copying the text.
class text_stream : public std::istream
{
  public:
    explicit text_stream(std::string_view text)
      : std::istream{ nullptr }
      , buffer_{ text }
    {
        // The base is built before buffer_ exists, so it starts with a null buffer and badbit set.
        // Setting the real buffer here also clears that state.
        rdbuf(&buffer_);
    }

  private:
    class view_buffer : public std::streambuf
    {
      public:
        explicit view_buffer(std::string_view text)
        {
            // setg wants a mutable pointer, though nothing here writes through it.
            auto* begin = const_cast<char*>(text.data());
            setg(begin, begin, begin + text.size());
        }

      protected:
        pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override
        {
            if (!(which & std::ios::in))
                return pos_type(off_type(-1));
            // With the position at 4, an offset of -1 from cur gives 3.
            off_type const base = dir == std::ios::beg   ? 0
                                  : dir == std::ios::cur ? gptr() - eback()
                                                         : egptr() - eback();
            return seekpos(pos_type(base + off), which);
        }

        pos_type seekpos(pos_type pos, std::ios::openmode which) override
        {
            off_type const at = pos;
            // The end itself is a valid position; a refused seek leaves the current one alone.
            if (!(which & std::ios::in) || at < 0 || at > egptr() - eback())
                return pos_type(off_type(-1));
            setg(eback(), eback() + at, egptr());
            return pos;
        }
    };

    view_buffer buffer_;
};

} // namespace zan::format
