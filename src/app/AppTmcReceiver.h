// The application's side of the RDS-TMC radio: TMC\Enabled opens the receiver at start and closes it
// when cleared, wherever the setting was changed (a settings page, an SDK client). The one-second tick
// (event 4) applies the setting; the entry keeps the one installed before it and calls it first.
#pragma once

void AppTmcReceiver_Install();
// Takes the tick's entry away and closes the receiver the setting opened.
void AppTmcReceiver_Remove();
