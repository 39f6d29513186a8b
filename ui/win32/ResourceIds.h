#pragma once
// Resource numbers shared by app/resources/dide.rc and the window code. Plain
// preprocessor definitions, because the resource compiler reads this too.

// The program icon. The lowest-numbered icon is also the one Windows shows
// for the executable itself.
#define DIDE_ICON_ID 1
