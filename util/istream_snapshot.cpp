#include "util/istream_snapshot.hpp"

namespace zan::util {

istream_snapshot::istream_snapshot(std::istream& stream)
  : stream_{ stream }
  , state_{ stream.rdstate() }
  , exceptions_{ stream.exceptions() }
{
    // Asked of the buffer directly: tellg() would flag a stream at its end as failed.
    position_ = stream.rdbuf() ? stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in)
                               : std::streampos(-1);
    try {
        stream.exceptions(std::ios::badbit);
    } catch (...) {
        // A stream already bad throws here: it keeps the mask it came with.
        try {
            stream.exceptions(exceptions_);
        } catch (...) {
        }
        throw;
    }
}

istream_snapshot::~istream_snapshot()
{
    if (released_)
        return;
    try {
        // Seek through the buffer first: seekg() refuses a stream in a failed
        // state, and the saved state may itself carry failbit or eofbit.
        if (stream_.rdbuf() && position_ != std::streampos(-1))
            stream_.rdbuf()->pubseekpos(position_, std::ios::in);
        stream_.exceptions(std::ios::goodbit);
        stream_.clear(state_);
        stream_.exceptions(exceptions_);
    } catch (...) {
        // Restoring a mask that matches the saved state throws; the state is
        // already back, and a destructor must not throw.
    }
}

} // namespace zan::util
