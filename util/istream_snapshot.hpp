#pragma once

#include <istream>

namespace zan::util {

// Lets a reader look ahead in a stream: unless released, destruction puts the
// stream back where it was, with its state and exception mask, even after the
// look-ahead ran into the end of the input. While it lives only a hard read
// error (badbit) throws; a stream already bad on entry throws at once,
// keeping its own exception mask.
class istream_snapshot
{
  public:
    explicit istream_snapshot(std::istream& stream);
    ~istream_snapshot();

    istream_snapshot(const istream_snapshot&) = delete;
    istream_snapshot& operator=(const istream_snapshot&) = delete;

    // Keeps what the reader consumed.
    void release() { released_ = true; }
    bool released() const { return released_; }

  private:
    bool released_ = false;
    std::istream& stream_;
    std::streampos position_;
    std::ios::iostate state_;
    std::ios::iostate exceptions_;
};

} // namespace zan::util
