// The navigator's requests to the friends service, sent on the server connections. Each answers the
// send's result: 0 without a messenger (or memory for the alias request).
#pragma once

#include <cstdint>

int SendFriendListRequest();
int SendFriendStatesRequest();
int SendFriendOptionsChangeRequest(int32_t friendId, int32_t options);
int SendAmicorVisibilityRequest(int32_t visibility);
// The alias as 8-bit text; sent with the messenger's own destination -1 rule.
int SendFriendAliasChangeRequest(int32_t friendId, const char* alias);
