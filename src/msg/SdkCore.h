// The SDK core's members as the message layer reaches them: the messenger, the options table, the
// message id filter and the position table. Each accessor answers the member or null; callers that find
// none do nothing and answer 0. The core module installs its members as it makes them and takes them out
// before it deletes them; until it exists, whoever makes a member installs it (tests install their own).
#pragma once

class MessengerPort;
class MsgOptions;
class MsgIdFilter;
class PositionTable;

class SdkCore {
public:
    static MessengerPort* GetMessenger();
    static MsgOptions* GetOptions();
    static PositionTable* GetPositionTable();

    static void SetMessenger(MessengerPort* messenger);
    static void SetOptions(MsgOptions* options);
    static void SetMsgIdFilter(MsgIdFilter* filter);
    static void SetPositionTable(PositionTable* table);
};

MsgIdFilter* GetMsgIdFilter();
