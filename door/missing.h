// The door's banner, shown at the top left of its framed screens.
#pragma once

namespace door {

// At column 1, row 1: " ORVANEL 1.59ßg: The Orvanel for ProBoard. " in
// colour 1 and 3.
void doorbanner();

} // namespace door
