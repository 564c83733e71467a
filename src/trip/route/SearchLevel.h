// One level of a leg's route search: its grids, graph, link costs and labels. The route engine
// fills it in; the leg keeps its levels so that a later search can take them up again. Owned by the
// leg's SearchLevelArray and destroyed through its destructor.
#pragma once

class SearchLevel {
public:
    SearchLevel() = default;
    virtual ~SearchLevel() = default;
    SearchLevel(const SearchLevel&) = delete;
    SearchLevel& operator=(const SearchLevel&) = delete;
};
