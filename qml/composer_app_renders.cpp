/*
 * Turns the interface's export and render calls into store actions. Each call runs inside guarded,
 * takes the started system, checks its arguments and only then dispatches, so a refused argument
 * leaves the store without an action. The exports build a bundle_action themselves, while the
 * render calls choose a render_what and go through start_render. Where an audio format is needed
 * it is filled by composer_file_format, which also checks rate and compression.
 */
#include "qml/composer_app_system.hpp"

#include "qml/boundary.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

// Refuses what a render or a conversion cannot honour: without a rate there
// is no stream, and a compression outside 0..1 is no quality.
void composer_check_format(int sample_rate, double compression)
{
    if (sample_rate <= 0)
        refuse_argument("sample_rate", sample_rate);
    // Written as a negated range so that NaN is refused too: it fails both comparisons, while a
    // test for below 0 or above 1 would let it through. 0.0 and 1.0 themselves pass.
    if (!(compression >= 0.0 && compression <= 1.0))
        refuse_argument("compression", compression);
}

// Stereo audio as a render writes it (`device` names the file) or as an
// export converts it (`device` names the format's extension).
audio::settings composer_file_format(std::string device,
                                     int sample_rate,
                                     int bit_depth,
                                     double compression,
                                     audio::resampling_type resampling)
{
    // Checked before any field is set, so no caller can obtain a format without the rate and
    // compression checks.
    composer_check_format(sample_rate, compression);
    audio::settings s;
    s.device = std::move(device);
    s.channels = 2;
    s.sample_rate = sample_rate;
    s.buffer_size = 1024;
    s.resampling = resampling;
    s.bit_depth = bit_depth;
    s.compression = compression;
    s.input_device.clear();
    s.in_channels = 2;
    s.system_latency = 0;
    return s;
}

} // namespace

// With nullopt in place of a format and minimize false, no conversion is asked for; only the
// target and upload vary.
void ComposerApp::exportBundle(QUrl file_path, bool upload)
{
    guarded("exportBundle", [&] {
        started_system().store.dispatch(model::bundle_action{
          model::export_action{ target_file_path(file_path), std::nullopt, false, upload } });
    });
}

void ComposerApp::exportBundleConvert(QUrl file_path,
                                      QString fmt_extension,
                                      int sample_rate,
                                      int bit_depth,
                                      double compression,
                                      bool minimize,
                                      bool upload)
{
    guarded("exportBundleConvert", [&] {
        auto& s = started_system();
        // Built ahead of the target path, so a bad rate or compression is refused first when both
        // are wrong. device receives only the extension here, and the resampling is the fast kind,
        // where start_render asks for best.
        auto format = composer_file_format(fmt_extension.toStdString(),
                                           sample_rate,
                                           bit_depth,
                                           compression,
                                           audio::resampling_type::fast);
        s.store.dispatch(model::bundle_action{ model::export_action{
          target_file_path(file_path), std::move(format), minimize, upload } });
    });
}

// Shared by the render calls: name goes on to guarded, so each render runs under its own caller's
// name, and what selects the material. The checks run in the order batch size, format, target,
// length, and the first to fail ends the call.
void ComposerApp::start_render(std::string_view name,
                               QUrl const& file_path,
                               QString const& fmt_extension,
                               uint batch_size,
                               uint seed,
                               int sample_rate,
                               int bit_depth,
                               double compression,
                               model::render_what const& what)
{
    guarded(name, [&] {
        auto& s = started_system();
        // A batch of none would post nothing and say nothing; a count past
        // any use would queue jobs without end.
        if (batch_size == 0 || batch_size > ComposerApp::max_render_batch)
            refuse_argument("batch_size", batch_size);
        // device holds the local path of file_path, while base below is the same URL after
        // target_file_path has refused targets naming no file. The extension travels separately in
        // the action.
        auto settings = composer_file_format(file_path.toLocalFile().toStdString(),
                                             sample_rate,
                                             bit_depth,
                                             compression,
                                             audio::resampling_type::best);
        auto base = target_file_path(file_path);
        // Only render_generated carries a length; for the other kinds get_if gives null and the
        // check is passed over. The negated range refuses 0, negative lengths and NaN, while
        // exactly max_render_seconds passes. The refusal names timeS, the parameter of
        // renderGenerate that the value came from.
        if (auto const* generated = std::get_if<model::render_generated>(&what);
            generated &&
            !(generated->seconds > 0.0 && generated->seconds <= ComposerApp::max_render_seconds))
            refuse_argument("timeS", generated->seconds);
        // The work id comes from an engine randomized through seeds_, not from the caller's seed,
        // so rendering again with the same seed does not tie the new job to the old id.
        auto random = util::random_engine{};
        random.randomized(seeds_);
        s.store.dispatch(
          model::render_action{ model::start_render_action{ what,
                                                            std::move(base),
                                                            fmt_extension.toStdString(),
                                                            batch_size,
                                                            seed,
                                                            std::move(settings),
                                                            util::work_id::generate(random) } });
    });
}

void ComposerApp::renderCurrentTimeline(QUrl file_path,
                                        QString fmt_extension,
                                        uint batch_size,
                                        uint seed,
                                        int sample_rate,
                                        int bit_depth,
                                        double compression)
{
    start_render("renderCurrentTimeline",
                 file_path,
                 fmt_extension,
                 batch_size,
                 seed,
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_current_timeline{});
}

void ComposerApp::renderCurrentSelection(QUrl file_path,
                                         QString fmt_extension,
                                         uint batch_size,
                                         uint seed,
                                         int sample_rate,
                                         int bit_depth,
                                         double compression)
{
    start_render("renderCurrentSelection",
                 file_path,
                 fmt_extension,
                 batch_size,
                 seed,
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_current_selection{});
}

// Each version draws sections until it is this long.
void ComposerApp::renderGenerate(QUrl file_path,
                                 QString fmt_extension,
                                 double timeS,
                                 uint batch_size,
                                 uint seed,
                                 int sample_rate,
                                 int bit_depth,
                                 double compression)
{
    start_render("renderGenerate",
                 file_path,
                 fmt_extension,
                 batch_size,
                 seed,
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_generated{ timeS });
}

// One file per selected region; the seed only names the regions' documents.
void ComposerApp::renderSelectedRegions(QUrl file_path,
                                        QString fmt_extension,
                                        int sample_rate,
                                        int bit_depth,
                                        double compression)
{
    // A batch size of 1 meets the lower bound in start_render. The seed is drawn here because this
    // call takes none from the interface.
    start_render("renderSelectedRegions",
                 file_path,
                 fmt_extension,
                 1,
                 static_cast<uint>(seeds_()),
                 sample_rate,
                 bit_depth,
                 compression,
                 model::render_selected_regions{});
}

} // namespace zan::qml
