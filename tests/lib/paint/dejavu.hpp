#pragma once

#include <QString>

namespace zan::paint::test {

// DejaVu Sans from the system's fonts-dejavu-core. Its design metrics, in
// units of a 2048-unit em: ascent 1901, descent 483; advances H 1540,
// e 1260, l 569, o 1253, A 1401, V 1401, and A before V kerned to 1270.
inline const QString dejavu_sans =
  QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

} // namespace zan::paint::test
