/*
 * Places section names beside their circles, decides which of them may show without overlapping,
 * and paints them. queue_label adds a label and an obstacle for its circle to texts; settle_labels
 * then sorts the list, runs the overlap sweep and hands the result to section_texts. text_states
 * carries each label's fade from one pass to the next, so paint_text draws a label at the strength
 * it has reached. Labels must be queued and settled before they are painted.
 */
#include "qml/graph/section_graph_view.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace zan::qml {

namespace {

// Two rectangles overlap when they share an area that is not empty.
bool labels_overlap(const QRectF& a, const QRectF& b)
{
    return a.intersects(b);
}

} // namespace

void SectionGraphView::queue_label(const paint::font& measure,
                                   const model::section_id& s,
                                   const QString& name,
                                   QPointF position,
                                   bool hovered,
                                   bool selected,
                                   const paint::color& main,
                                   const paint::color& sel,
                                   int start,
                                   double pixel)
{
    const double r = circle_size_ * pixel;
    const double w = measure.layout(name).width;
    // The label height does not follow the font.
    const double h = 14.0 * pixel;
    const double theta = graph_layout_ ? graph_layout_->text_angle(position) : 0.0;
    const double a = r + w / 2.0;
    const double b = r + h / 2.0;
    const double sa = a * std::sin(theta);
    const double cb = b * std::cos(theta);
    // The distance to the label's centre is the radius, at angle theta, of an ellipse with half
    // axes a and b, plus a gap. With r = 10, w = 40 and pixel = 1, a is 30 and b is 17. Angle 0
    // gives 38, so the label starts 18 from the centre; a quarter turn gives 25, so its top is 18
    // away.
    const double d = a * b / std::sqrt(sa * sa + cb * cb) + 8.0 * pixel;
    const QRectF rect{ position.x() + d * std::cos(theta) - w / 2.0,
                       position.y() + d * std::sin(theta) - h / 2.0,
                       w,
                       h };

    paint::color color = main;
    int priority = start;
    if (hovered) {
        color = sel;
        priority = hovered_label_priority;
    } else if (selected) {
        color = sel;
        // A label already shown in full gets its own priority in place of start, so past
        // visibility counts when labels compete.
        priority = selected_label_priority;
    } else if (const auto it = text_states.find(s); it != text_states.end() &&
                                                    it->second.fade == text_state::shown &&
                                                    it->second.visibility >= 1.0) {
        priority = settled_label_priority;
    }
    texts.push_back({ s, name, rect, color, priority, 0.0 });
    // The circle joins the list with a nil id and no text: it can hide labels, but it has no fade
    // state and paint_text skips it.
    texts.push_back({ model::section_id{},
                      QString{},
                      QRectF{ position.x() - r, position.y() - r, 2.0 * r, 2.0 * r },
                      main,
                      obstacle_priority,
                      0.0 });
}

// Sweeps from left to right, so labels must be sorted by left edge. Take spans 0 to 40, 30 to 70
// and 60 to 90 on one line with priorities 1, 2 and 1: the second evicts the first, the third
// loses to the second, and one label shows. Returns true if a fade state was added or turned
// round.
bool SectionGraphView::update_text_visibility(
  std::vector<text_to_draw>& labels,
  std::unordered_map<model::section_id, text_state>& states)
{
    bool changed = false;
    auto state = [&](const text_to_draw& label, text_state::type type) -> double {
        if (label.id.is_nil())
            return 0.0;
        const auto it = states.find(label.id);
        if (it == states.end()) {
            if (type == text_state::hidden)
                return 0.0;
            // A new label starts at 0 and fades in; one that is to be hidden needs no entry.
            states.emplace(label.id, text_state{ text_state::shown, 0.0 });
            changed = true;
            return 0.0;
        }
        if (it->second.fade != type) {
            it->second.fade = type;
            it->second.visibility = std::clamp(it->second.visibility, 0.0, 1.0);
            changed = true;
        }
        return it->second.visibility;
    };

    // Positions in the list sorted by left edge: the entries that can still
    // overlap what follows.
    std::set<std::size_t> active;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto& li = labels[i];
        li.visibility = 1.0;
        if (active.empty()) {
            active.insert(i);
            continue;
        }
        if (li.priority == obstacle_priority) {
            for (auto it = active.begin(); it != active.end();) {
                auto& lj = labels[*it];
                if (lj.priority < obstacle_priority && labels_overlap(lj.rect, li.rect)) {
                    lj.visibility = state(lj, text_state::hidden);
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }
            active.insert(i);
            continue;
        }
        bool won = false;
        bool lost = false;
        for (auto it = active.begin(); it != active.end();) {
            auto& lj = labels[*it];
            // Later entries start no further left, so nothing to come can overlap lj and its
            // result is final.
            if (li.rect.left() > lj.rect.right()) {
                lj.visibility = state(lj, text_state::shown);
                it = active.erase(it);
                continue;
            }
            if (!lost && labels_overlap(lj.rect, li.rect)) {
                // On equal priority the entry already active stays, so the one further left wins.
                if (lj.priority < li.priority)
                    won = true;
                else
                    lost = true;
            }
            ++it;
        }
        if (lost) {
            li.visibility = state(li, text_state::hidden);
            continue;
        }
        // Eviction waits until li has met all active entries: had it lost to one of them, the
        // weaker ones would have been dropped for nothing.
        if (won)
            for (auto it = active.begin(); it != active.end();) {
                auto& lj = labels[*it];
                if (lj.priority != obstacle_priority && labels_overlap(lj.rect, li.rect)) {
                    lj.visibility = state(lj, text_state::hidden);
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }
        active.insert(i);
    }
    for (const auto j : active)
        labels[j].visibility = state(labels[j], text_state::shown);
    return changed;
}

void SectionGraphView::settle_labels()
{
    if (texts.empty()) {
        text_states.clear();
        section_texts.reload(texts);
        return;
    }
    std::sort(texts.begin(), texts.end(), [](const text_to_draw& a, const text_to_draw& b) {
        return a.rect.x() < b.rect.x();
    });
    const bool changed = update_text_visibility(texts, text_states);
    // A missing entry means the same as hidden at 0, so finished fades can go.
    std::erase_if(text_states, [](const auto& entry) {
        return entry.second.fade == text_state::hidden && entry.second.visibility <= 0.0;
    });
    // A label that begins to fade in or out needs the clock.
    if (changed)
        start_animation();
    section_texts.reload(texts);
}

void SectionGraphView::paint_text(paint::painter& p, const paint::font& label_font) const
{
    p.set_text_align(paint::text_align::left);
    p.set_text_baseline(paint::text_baseline::middle);
    p.set_pixel_align_text(paint::pixel_align::none);
    p.set_font(label_font);
    for (const auto& t : texts) {
        if (!(t.visibility > 0.0) || t.text.isEmpty())
            continue;
        const auto alpha = static_cast<float>(t.visibility);
        // The background fades with the text and covers what lies beneath the label.
        p.set_fill_style(palette.bg.with_alpha_f(alpha));
        p.fill_rect(t.rect);
        const auto c = t.color.with_alpha_f(alpha);
        p.set_stroke_style(c);
        p.set_fill_style(c);
        p.fill_text(t.text, t.rect.left(), t.rect.center().y());
    }
}

} // namespace zan::qml
