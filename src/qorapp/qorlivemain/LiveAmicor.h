// The friends engine as the hub's row: made on first use with its processing thread started, ended
// with the hub (which stops the thread first). Registering it also gives the hub the friends layer and
// the map viewer's marks.
#pragma once

class AmicorMessaging;

void RegisterAmicorMessaging();
// The hub's engine, made on first use; null without a hub or memory.
AmicorMessaging* GetAmicorMessaging();
// The engine as it stands, without making it.
AmicorMessaging* PeekAmicorMessaging();
