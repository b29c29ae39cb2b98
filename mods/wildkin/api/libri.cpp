// The guide book: the item, its recipes, its forms and the pages built from the kinds'
// definitions, the biome groups and the players' font sizes (`libri_font_size`).
//
// Not built yet: this file is filled by the engineer of the guide book.

#include "mods/wildkin/wildkin.h"

namespace wildkin {

// At load: the book item, its recipes and form handling.
void Wildkin::load_libri() {}

// Once all packages have loaded, after the spawn rules' lists: the book's pages.
void Wildkin::build_libri_pages() {}

}  // namespace wildkin
