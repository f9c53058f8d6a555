#pragma once

#include "lib/flux/reader.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/section.hpp"

#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>
#include <boost/property_map/function_property_map.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

// A form seen as a directed graph over the arrangement's sections, adapted to
// Boost.Graph (vertex list and incidence graph with a vertex index map) so that
// the path, component and layout computations run on it directly.
namespace zan::model {

// One vertex: a section with its length in whole milliseconds and its dense
// vertex index.
struct section_graph_info
{
    section_id id;
    std::int64_t duration_ms = 0;
    std::uint64_t order = 0;

    friend bool operator==(section_graph_info const&, section_graph_info const&) = default;
};

using graph_sections = persist::table<section_graph_info>;
using section_id_set = persist::set<section_id>;
using section_adjacency = persist::map<section_id, section_id_set>;

struct section_graph_edges
{
    // Targets of every section that has an outgoing edge.
    section_adjacency out;
    // Both directions of every edge.
    section_adjacency neighbours;
    // Sections that can end the form.
    section_id_set exits;
    // The form's own weights, unfiltered.
    persist::map<section_id, float> start_probabilities;

    friend bool operator==(section_graph_edges const&, section_graph_edges const&) = default;
};

struct section_graph
{
    graph_sections sections;
    section_graph_edges edges;

    friend bool operator==(section_graph const&, section_graph const&) = default;
};

// The same graph whose out-edges walk the neighbours: edges in both directions.
struct section_graph_undirected
{
    graph_sections sections;
    section_graph_edges edges;

    explicit section_graph_undirected(section_graph g)
      : sections{ std::move(g.sections) }
      , edges{ std::move(g.edges) }
    {
    }
};

// A graph with the display order of its sections.
struct section_graph_ordered
{
    section_graph graph;
    persist::flex_vector<section_id> section_order;

    friend bool operator==(section_graph_ordered const&, section_graph_ordered const&) = default;
};

// Edge descriptor: (source, target).
using section_graph_edge = std::pair<section_id, section_id>;

// Walks the vertex table; a default-constructed iterator is an end iterator.
class section_graph_vertex_iterator
{
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = section_id;
    using difference_type = std::ptrdiff_t;
    using pointer = section_id const*;
    using reference = section_id const&;

    section_graph_vertex_iterator() = default;
    section_graph_vertex_iterator(graph_sections::iterator it, graph_sections::iterator end)
      : it_{ it }
      , end_{ end }
    {
    }

    reference operator*() const { return it_->id; }
    pointer operator->() const { return &it_->id; }
    section_graph_vertex_iterator& operator++()
    {
        ++it_;
        return *this;
    }
    section_graph_vertex_iterator operator++(int)
    {
        auto old = *this;
        ++it_;
        return old;
    }
    friend bool operator==(section_graph_vertex_iterator const& a,
                           section_graph_vertex_iterator const& b)
    {
        return a.at_end() ? b.at_end() : !b.at_end() && a.it_ == b.it_;
    }

  private:
    bool at_end() const { return it_ == end_; }

    graph_sections::iterator it_;
    graph_sections::iterator end_;
};

// Walks one target set, pairing each target with the fixed source; a
// default-constructed iterator is an end iterator. It holds a position rather
// than a tree iterator so that copies stay small: depth-first searches keep a
// stack of them.
class section_graph_edge_iterator
{
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = section_graph_edge;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = section_graph_edge;

    section_graph_edge_iterator() = default;
    section_graph_edge_iterator(section_id source, section_id_set const& targets, std::size_t index)
      : source_{ source }
      , targets_{ &targets }
      , index_{ index }
    {
    }

    reference operator*() const
    {
        return { source_, targets_->begin()[static_cast<difference_type>(index_)] };
    }
    section_graph_edge_iterator& operator++()
    {
        ++index_;
        return *this;
    }
    section_graph_edge_iterator operator++(int)
    {
        auto old = *this;
        ++index_;
        return old;
    }
    friend bool operator==(section_graph_edge_iterator const& a,
                           section_graph_edge_iterator const& b)
    {
        return a.at_end() ? b.at_end() : !b.at_end() && a.index_ == b.index_;
    }

  private:
    bool at_end() const { return !targets_ || index_ >= targets_->size(); }

    section_id source_;
    section_id_set const* targets_ = nullptr;
    std::size_t index_ = 0;
};

// The vertex table of the sections, in the table's order. Tempo: the section's
// own, else default_bpm.
graph_sections make_graph_sections(persist::table<section> const& sections, double default_bpm);
// The edges of the form's positive transitions between existing sections.
section_graph_edges make_graph_edges(form const& f, graph_sections const& sections);
section_graph make_graph(persist::table<section> const& sections,
                         double default_bpm,
                         form const& f);

// A graph kept up to date from the readers of the section table, one form and
// the default tempo; unchanged graphs are not passed on.
flux::reader<section_graph> make_graph_reader(flux::reader<persist::table<section>> sections,
                                              flux::reader<form> current_form,
                                              flux::reader<double> bpm);

// Boost.Graph interface.

std::pair<section_graph_vertex_iterator, section_graph_vertex_iterator> vertices(
  section_graph const& g);
std::pair<section_graph_vertex_iterator, section_graph_vertex_iterator> vertices(
  section_graph_undirected const& g);
std::size_t num_vertices(section_graph const& g);
std::size_t num_vertices(section_graph_undirected const& g);

// A section without an entry has no edges; that is never an error.
std::pair<section_graph_edge_iterator, section_graph_edge_iterator> out_edges(
  section_id const& v,
  section_graph const& g);
std::pair<section_graph_edge_iterator, section_graph_edge_iterator> out_edges(
  section_id const& v,
  section_graph_undirected const& g);
std::size_t out_degree(section_id const& v, section_graph const& g);
std::size_t out_degree(section_id const& v, section_graph_undirected const& g);

inline section_id source(section_graph_edge const& e, section_graph const&)
{
    return e.first;
}
inline section_id target(section_graph_edge const& e, section_graph const&)
{
    return e.second;
}
inline section_id source(section_graph_edge const& e, section_graph_undirected const&)
{
    return e.first;
}
inline section_id target(section_graph_edge const& e, section_graph_undirected const&)
{
    return e.second;
}

// The vertex index of a section; an id that is not a vertex throws
// std::out_of_range("key not found"). The table must outlive the map.
struct section_graph_index
{
    graph_sections const* sections = nullptr;
    std::uint64_t operator()(section_id const& id) const { return sections->at(id).order; }
};

using section_graph_index_map =
  boost::function_property_map<section_graph_index, section_id, std::uint64_t>;

section_graph_index_map get(boost::vertex_index_t, section_graph const& g);
section_graph_index_map get(boost::vertex_index_t, section_graph_undirected const& g);

} // namespace zan::model

namespace boost {

namespace detail {

struct section_graph_traversal
  : vertex_list_graph_tag
  , incidence_graph_tag
{};

template<class Directed>
struct section_graph_traits_base
{
    using vertex_descriptor = zan::model::section_id;
    using edge_descriptor = zan::model::section_graph_edge;
    using directed_category = Directed;
    using edge_parallel_category = disallow_parallel_edge_tag;
    using traversal_category = section_graph_traversal;
    using vertex_iterator = zan::model::section_graph_vertex_iterator;
    using out_edge_iterator = zan::model::section_graph_edge_iterator;
    using degree_size_type = std::size_t;
    using vertices_size_type = std::size_t;
    using edges_size_type = std::size_t;

    static vertex_descriptor null_vertex() { return {}; }
};

} // namespace detail

template<>
struct graph_traits<zan::model::section_graph> : detail::section_graph_traits_base<directed_tag>
{
};

template<>
struct graph_traits<zan::model::section_graph_undirected>
  : detail::section_graph_traits_base<undirected_tag>
{
};

template<>
struct property_map<zan::model::section_graph, vertex_index_t>
{
    using type = zan::model::section_graph_index_map;
    using const_type = type;
};

template<>
struct property_map<zan::model::section_graph_undirected, vertex_index_t>
{
    using type = zan::model::section_graph_index_map;
    using const_type = type;
};

} // namespace boost
