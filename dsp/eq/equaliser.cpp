#include "dsp/eq/equaliser.hpp"

namespace zan::dsp::eq {

// The engine runs the single-precision equaliser; compile it once here.
template class equaliser<float>;

} // namespace zan::dsp::eq
