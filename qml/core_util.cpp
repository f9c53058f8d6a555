#include "qml/core_util.hpp"

#include "model/arrangement/track_action.hpp"
#include "qml/boundary.hpp"
#include "qml/file_names.hpp"

namespace zan::qml {

CoreUtil::CoreUtil(QObject* parent)
  : QObject{ parent }
{
}

double CoreUtil::convertSliderToGain(double v)
{
    return guarded("convertSliderToGain", 0.0, [&] { return model::track_slider_to_gain(v); });
}

double CoreUtil::convertSliderToDb(double v)
{
    return guarded("convertSliderToDb", 0.0, [&] { return model::track_slider_to_db(v); });
}

double CoreUtil::convertGainToSlider(double v)
{
    return guarded("convertGainToSlider", 0.0, [&] { return model::track_gain_to_slider(v); });
}

QString CoreUtil::colorName(QColor v)
{
    return guarded("colorName", [&] { return v.name(QColor::HexRgb); });
}

QUrl CoreUtil::bundleFile(QUrl typed)
{
    return guarded("bundleFile", [&] { return bundle_file(typed); });
}

QUrl CoreUtil::renderBase(QUrl typed, QString suffix)
{
    return guarded("renderBase", [&] { return render_base(typed, suffix); });
}

QUrl CoreUtil::chosenFile(QUrl chosen, QUrl folder)
{
    return guarded("chosenFile", [&] { return chosen_file(chosen, folder); });
}

QUrl CoreUtil::dialogFolder(QUrl document)
{
    return guarded("dialogFolder", [&] { return dialog_folder(document); });
}

} // namespace zan::qml
