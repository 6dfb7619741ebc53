#!/usr/bin/env escript
%%! -noshell
-mode(compile).
%% The independent side of the codec interop test. It relies only on the
%% public encode/decode calls of Erlang/OTP's megaco application.
%%
%%   h248_messages.escript generate DIR
%%       Reads every message below with the independent decoder and writes it
%%       back with the independent encoders: DIR/NAME-long.txt and
%%       DIR/NAME-compact.txt. Prints one line per message written; exits 1
%%       when a message below is not read.
%%
%%   h248_messages.escript compare PAIRS
%%       PAIRS names a file of lines "ORIGINAL COPY" (two file names). Decodes
%%       both files of each pair and prints "same COPY" when the two
%%       readings are equal once what carries no meaning is set aside
%%       (parameter order, blank space inside session descriptions, adjacent
%%       acknowledgement ranges, the description after a service change
%%       reason's code), else "differs COPY" with the parts that differ.

main(["generate", Dir]) ->
    Bad = lists:foldl(fun({Name, Text}, Acc) -> Acc + generate(Dir, Name, Text) end, 0, messages()),
    halt(if Bad > 0 -> 1; true -> 0 end);
main(["compare", Pairs]) ->
    {ok, Bin} = file:read_file(Pairs),
    compare(string:lexemes(binary_to_list(Bin), " \n")),
    halt(0);
main(_) ->
    io:format(standard_error, "usage: h248_messages.escript generate DIR | compare PAIRS~n", []),
    halt(2).

generate(Dir, Name, Text) ->
    case megaco_pretty_text_encoder:decode_message([], dynamic, list_to_binary(Text)) of
        {ok, Message} ->
            {ok, Long} = megaco_pretty_text_encoder:encode_message([], 1, Message),
            {ok, Compact} = megaco_compact_text_encoder:encode_message([], 1, Message),
            ok = file:write_file(filename:join(Dir, Name ++ "-long.txt"), Long),
            ok = file:write_file(filename:join(Dir, Name ++ "-compact.txt"), Compact),
            io:format("generated ~s~n", [Name]),
            0;
        Error ->
            io:format("unreadable ~s: ~P~n", [Name, Error, 20]),
            1
    end.

compare([Original, Copy | Rest]) ->
    case {decode(Original), decode(Copy)} of
        {{ok, A}, {ok, A}} ->
            io:format("same ~s~n", [Copy]);
        {{ok, A}, {ok, B}} ->
            {X, Y} = first_difference(A, B),
            io:format("differs ~s: ~w instead of ~w~n", [Copy, Y, X]);
        {_, Error} ->
            io:format("differs ~s: ~P~n", [Copy, Error, 30])
    end,
    compare(Rest);
compare([]) ->
    ok.

%% The innermost parts where two readings part.
first_difference(A, B) when is_tuple(A), is_tuple(B), tuple_size(A) =:= tuple_size(B) ->
    first_difference(tuple_to_list(A), tuple_to_list(B));
first_difference([X | As], [X | Bs]) ->
    first_difference(As, Bs);
first_difference([A | As], [B | Bs]) when length(As) =:= length(Bs) ->
    case is_tuple(A) orelse is_list(A) of
        true -> first_difference(A, B);
        false -> {A, B}
    end;
first_difference(A, B) ->
    {A, B}.

decode(File) ->
    {ok, Bin} = file:read_file(File),
    Codec = case Bin of
                <<"!", _/binary>> -> megaco_compact_text_encoder;
                _ -> megaco_pretty_text_encoder
            end,
    case catch Codec:decode_message([], dynamic, Bin) of
        {ok, Message} -> {ok, normal(Message)};
        Error -> {error, Error}
    end.

%% What carries no meaning.
normal({'LocalRemoteDescriptor', Groups}) ->
    {'LocalRemoteDescriptor', [[sdp_line(P) || P <- Group] || Group <- Groups]};
normal({transactions, List}) ->
    {transactions, [normal(T) || T <- merge_acks(List)]};
normal({'ServiceChangeParm', Method, Address, Version, Profile, Reason, Delay, MgcId, Stamp, Info}) ->
    {'ServiceChangeParm', normal(Method), normal(Address), normal(Version), normal(Profile), reason_code(Reason),
     normal(Delay), normal(MgcId), normal(Stamp), normal(Info)};
normal(List) when is_list(List) ->
    Items = [normal(X) || X <- List],
    case lists:all(fun is_parameter/1, Items) andalso Items =/= [] of
        true -> lists:sort(Items);
        false -> Items
    end;
normal(Tuple) when is_tuple(Tuple) ->
    list_to_tuple([normal(X) || X <- tuple_to_list(Tuple)]);
normal(Other) ->
    Other.

%% A reason is a code and an optional description of it; the code is what it says.
reason_code([Text]) -> [hd(string:lexemes(Text, " "))];
reason_code(Other) -> Other.

is_parameter(T) when is_tuple(T), tuple_size(T) > 0 ->
    lists:member(element(1, T), ['PropertyParm', 'EventParameter', 'SigParameter', 'StatisticsParameter']);
is_parameter(_) ->
    false.

sdp_line({'PropertyParm', Name, Values, Extra}) ->
    {'PropertyParm', Name, [string:join(string:lexemes(V, " \t"), " ") || V <- Values], Extra}.

%% One acknowledgement list holding every range, each range first..last with
%% ranges that touch joined.
merge_acks(List) ->
    {Acks, Others} = lists:partition(fun(T) -> element(1, T) =:= transactionResponseAck end, List),
    case Acks of
        [] -> Others;
        _ ->
            Ranges = lists:sort([range(R) || {transactionResponseAck, Rs} <- Acks, R <- Rs]),
            Others ++ [{transactionResponseAck, join_ranges(Ranges)}]
    end.

range({'TransactionAck', First, asn1_NOVALUE}) -> {First, First};
range({'TransactionAck', First, Last}) -> {First, Last}.

join_ranges([{A, B}, {C, D} | Rest]) when C =< B + 1 -> join_ranges([{A, max(B, D)} | Rest]);
join_ranges([R | Rest]) -> [R | join_ranges(Rest)];
join_ranges([]) -> [].

%% The messages: what controllers and gateways send, with every construct
%% whose meaning must survive a parse and a write.
-define(MGC, "MEGACO/1 [124.124.124.222]:55555\n").
-define(MG, "MEGACO/1 [125.125.125.111]:55555\n").
-define(SDP, "v=0\nc=IN IP4 125.125.125.111\nm=audio 1111 RTP/AVP 4\n").

messages() ->
    [
     %% A field set back to its default value is still a command.
     {"service-in", ?MGC "Transaction = 101 { Context = - { Modify = A4444 { Media { TerminationState { ServiceStates = InService } } } } }"},
     {"service-out", ?MGC "Transaction = 102 { Context = - { Modify = A4444 { Media { TerminationState { ServiceStates = OutOfService } } } } }"},
     {"service-test-lockstep", ?MGC "Transaction = 103 { Context = - { Modify = A4444 { Media { TerminationState { ServiceStates = Test, Buffer = LockStep } } } } }"},
     {"buffer-off", ?MGC "Transaction = 104 { Context = - { Modify = A4444 { Media { TerminationState { Buffer = Off } } } } }"},
     {"state-all", ?MGC "Transaction = 105 { Context = - { Modify = A4444 { Media { TerminationState { ServiceStates = InService, Buffer = Off, tdmc/ec = on } } } } }"},
     {"reserved-off", ?MGC "Transaction = 106 { Context = 7 { Modify = A4444 { Media { Stream = 1 { LocalControl { Mode = SendReceive, ReservedValue = Off, ReservedGroup = Off } } } } } }"},
     {"reserved-on", ?MGC "Transaction = 107 { Context = 7 { Modify = A4444 { Media { Stream = 1 { LocalControl { ReservedValue = On, ReservedGroup = On, nt/jit = 40 } } } } } }"},
     {"reserved-only", ?MGC "Transaction = 108 { Context = 7 { Modify = A4444 { Media { Stream = 2 { LocalControl { ReservedGroup = Off } } } } } }"},
     {"eventbuffer-bare", ?MGC "Transaction = 109 { Context = - { Modify = A4444 { EventBuffer } } }"},
     {"eventbuffer-events", ?MGC "Transaction = 110 { Context = - { Modify = A4444 { EventBuffer { al/on, al/of { strm = 1 } } } } }"},
     {"events-bare", ?MGC "Transaction = 111 { Context = - { Modify = A4444 { Events } } }"},
     {"events-bare-signals", ?MGC "Transaction = 112 { Context = - { Modify = A4444 { Events, Signals { cg/rt } } } }"},
     {"dm-default-timers", ?MGC "Transaction = 113 { Context = - { Modify = A4444 { DigitMap = dialplan0 { T:16, S:4, L:16, (0|00|[1-7]xxx|8xxxxxxx|Fxxxxxxx|Exx|91xxxxxxxxxx|9011x.) } } } }"},
     {"dm-other-timers", ?MGC "Transaction = 114 { Context = - { Modify = A4444 { DigitMap = dialplan1 { T:10, S:5, L:20, (xxx|0Sxx|1Lx.) } } } }"},
     {"dm-start-timer", ?MGC "Transaction = 115 { Context = - { Modify = A4444 { DigitMap { T:16, xx } } } }"},
     {"dm-name-only", ?MGC "Transaction = 116 { Context = - { Modify = A4444 { DigitMap = dialplan0 } } }"},
     {"dm-star-hash-letters", ?MGC "Transaction = 117 { Context = - { Modify = A4444 { DigitMap = dialplan2 { (xxE|xxF|[0-9EF]|E|F|xZ.) } } } }"},
     %% Statistics with and without a value.
     {"stats-subtract", ?MGC "Reply = 118 { Context = 3 { Subtract = A4444 { Statistics { nt/os = 45123, nt/dur } } } }"},
     {"stats-audit", ?MG "Reply = 119 { Context = - { AuditValue = A4444 { Statistics { nt/dur, nt/or = 45 } } } }"},
     %% Command replies before the error that stopped the action.
     {"reply-cmd-error", ?MG "Reply = 120 { Context = 2 { Modify = A4444, Error = 422 { \"Syntax Error in Action\" } } }"},
     {"reply-cmds-error", ?MG "Reply = 121 { Context = 2 { Add = A4444, Add = A5555, Error = 500 { \"Internal Gateway Error\" } } }"},
     {"reply-error-only", ?MG "Reply = 122 { Context = 2 { Error = 430 { \"Unknown TerminationID\" } } }"},
     {"reply-message-error", ?MG "Reply = 123 { Error = 400 { \"Syntax Error\" } }"},
     %% Modem descriptors with properties.
     {"modem-props", ?MGC "Transaction = 124 { Context = - { Modify = A4444 { Modem = V18 { nt/jit = 40 } } } }"},
     {"modem-list-props", ?MGC "Transaction = 125 { Context = - { Modify = A4444 { Modem [V18, V22] { nt/jit = 40, tdmc/gain = 2 } } } }"},
     {"modem-list", ?MGC "Transaction = 126 { Context = - { Modify = A4444 { Modem [V32b, V90, SynchISDN] } } }"},
     %% RequestID "*".
     {"events-all-cap", ?MG "Reply = 127 { Context = - { AuditCapability = A4444 { Events = * { al/on, al/of, dd/ce } } } }"},
     {"events-all-request", ?MGC "Transaction = 128 { Context = - { Modify = A4444 { Events = * { al/of } } } }"},
     %% Digit maps inside requested events, by name and by value.
     {"event-dm-name", ?MGC "Transaction = 129 { Context = - { Modify = A4444 { Events = 2223 { al/on, dd/ce { DigitMap = dialplan0 } } } } }"},
     {"event-dm-value", ?MGC "Transaction = 130 { Context = - { Modify = A4444 { Events = 2224 { dd/ce { DigitMap { (0|1xx|[2-9]xxxxxx) } } } } } }"},
     {"event-dm-value-timers", ?MGC "Transaction = 131 { Context = - { Modify = A4444 { Events = 2225 { al/of { KeepActive }, dd/ce { DigitMap { T:16, S:4, xx } } } } } }"},
     %% ServiceChange replies keep every parameter.
     {"sc-reply-timestamp", ?MGC "Reply = 132 { Context = - { ServiceChange = ROOT { Services { ServiceChangeAddress = 55555, Profile = resgw/1, 20260101T12000000 } } } }"},
     {"sc-reply-version", ?MGC "Reply = 133 { Context = - { ServiceChange = ROOT { Services { Version = 1, 20261212T22570123 } } } }"},
     {"sc-reply-mgcid", ?MGC "Reply = 134 { Context = - { ServiceChange = ROOT { Services { MgcIdToTry = [124.124.124.223]:55555 } } } }"},
     {"sc-reply-error", ?MGC "Reply = 135 { Context = - { ServiceChange = ROOT { Error = 505 { \"Unsupported or Unknown Profile\" } } } }"},
     %% A wider set of what a gateway and its controller exchange.
     {"sc-restart", ?MG "Transaction = 136 { Context = - { ServiceChange = ROOT { Services { Method = Restart, Reason = \"901 Cold Boot\", ServiceChangeAddress = 55555, Profile = resgw/1, Version = 1 } } } }"},
     {"sc-graceful-delay", ?MG "Transaction = 137 { Context = - { ServiceChange = A4444 { Services { Method = Graceful, Reason = \"905 Termination taken out of service\", Delay = 10, 20261212T22570123 } } } }"},
     {"sc-handoff", ?MGC "Transaction = 138 { Context = - { ServiceChange = ROOT { Services { Method = HandOff, Reason = \"903 MGC Directed Change\", MgcIdToTry = <mgc2.example.net>:2944 } } } }"},
     {"notify", ?MG "Transaction = 139 { Context = - { Notify = A4444 { ObservedEvents = 2223 { 20261212T22570123:al/of, dd/ce { ds = \"916135551212\", Meth = FM } } } } }"},
     {"notify-reply", ?MGC "Reply = 140 { Context = - { Notify = A4444 } }"},
     {"notify-reply-error", ?MGC "Reply = 141 { Context = - { Notify = A4444 { Error = 412 { \"No such event in this package\" } } } }"},
     {"add-sdp", ?MGC "Transaction = 142 { Context = $ { Add = A4444, Add = $ { Media { Stream = 1 { LocalControl { Mode = ReceiveOnly, nt/jit = 40 }, Local { v=0\nc=IN IP4 $\nm=audio $ RTP/AVP 4\na=ptime:30\nv=0\nc=IN IP4 $\nm=audio $ RTP/AVP 0\n } } } } } }"},
     {"add-reply-sdp", ?MG "Reply = 143 { Context = 2000 { Add = A4444, Add = A4445 { Media { Stream = 1 { Local { " ?SDP " } } } } } }"},
     {"modify-remote", ?MGC "Transaction = 144 { Context = 2000 { Modify = A4445 { Media { Stream = 1 { Remote { " ?SDP " }, LocalControl { Mode = SendReceive } } } } } }"},
     {"modify-local-remote-empty", ?MGC "Transaction = 145 { Context = 2000 { Modify = A4445 { Media { Local { }, Remote { } } } } }"},
     {"media-two-streams", ?MGC "Transaction = 146 { Context = 2000 { Modify = A4445 { Media { Stream = 1 { LocalControl { Mode = SendOnly } }, Stream = 2 { LocalControl { Mode = Inactive } } } } } }"},
     {"signals", ?MGC "Transaction = 147 { Context = - { Modify = A4444 { Signals { cg/rt, al/ri { SignalType = TimeOut, Duration = 3000, NotifyCompletion = { TimeOut, IntByEvent }, KeepActive } } } } }"},
     {"signals-duration", ?MGC "Transaction = 166 { Context = - { Modify = A4444 { Signals { al/ri { Duration = 3000 }, cg/rt { SignalType = Brief } } } } }"},
     {"signals-list", ?MGC "Transaction = 148 { Context = - { Modify = A4444 { Signals { SignalList = 1 { cg/dt, cg/rt { Type = Brief } } } } } }"},
     {"events-embedded", ?MGC "Transaction = 149 { Context = - { Modify = A4444 { Events = 2226 { al/of { Embed { Signals { cg/dt }, Events = 2227 { dd/ce { DigitMap = dialplan0 }, al/on } } } } } } }"},
     {"events-stream", ?MGC "Transaction = 150 { Context = - { Modify = A4444 { Events = 2228 { al/on { Stream = 1, strict = state } } } } }"},
     {"subtract-audit", ?MGC "Transaction = 151 { Context = 2000 { Subtract = A4444 { Audit { Media, Statistics } }, Subtract = A4445 { Audit { } } } }"},
     {"audit-value", ?MGC "Transaction = 152 { Context = - { AuditValue = A4444 { Audit { Media, Signals, EventBuffer, DigitMap, Statistics, Events, Packages } } } }"},
     {"audit-reply", ?MG "Reply = 153 { Context = - { AuditValue = A4444 { Media { TerminationState { ServiceStates = InService, Buffer = Off }, Stream = 1 { LocalControl { Mode = SendReceive } } }, Events = 2223 { al/on }, Packages { nt-1, rtp-1, al-1 } } } }"},
     {"audit-context", ?MG "Reply = 154 { Context = 2000 { AuditValue = Context { A4444, A4445 } } }"},
     {"move", ?MGC "Transaction = 155 { Context = 2001 { Move = A4444 { Media { Stream = 1 { LocalControl { Mode = Inactive } } } } } }"},
     {"context-props", ?MGC "Transaction = 156 { Context = 2000 { Priority = 3, Emergency, Topology { A4444, A4445, Isolate }, Modify = A4444 } }"},
     {"mux", ?MGC "Transaction = 157 { Context = - { Modify = A4444 { Mux = H221 { A5555, A5556 } } } }"},
     {"pending", ?MG "Pending = 158 { }"},
     {"ack-ranges", ?MGC "TransactionResponseAck { 1-3, 4, 9-12 }"},
     {"imm-ack", ?MG "Reply = 159 { ImmAckRequired, Context = - { Modify = A4444 } }"},
     {"two-transactions", ?MGC "Transaction = 160 { Context = - { Modify = A4444 { Events } } } Transaction = 161 { Context = - { Modify = A4445 { Media { TerminationState { ServiceStates = InService } } } } }"},
     {"two-actions", ?MGC "Transaction = 162 { Context = 2000 { Modify = A4444 }, Context = 2001 { Modify = A4445 { Events = 5 { al/of } } } }"},
     {"wildcard", ?MGC "Transaction = 163 { Context = - { Modify = A* { Media { TerminationState { ServiceStates = InService } } } } }"},
     {"mid-domain", "MEGACO/1 <mgc.example.net>:2944\nTransaction = 164 { Context = - { Modify = A4444 { EventBuffer } } }"},
     {"notify-several", ?MG "Transaction = 167 { Context = 2000 { Notify = A4444 { ObservedEvents = 2223 { 20261212T22570123:al/on, 20261212T22570124:dd/d1 { Stream = 1 }, al/of { init = false } } } } }"},
     {"audit-cap-reply", ?MG "Reply = 169 { Context = - { AuditCapability = A4444 { Media { TerminationState { ServiceStates = InService, Buffer = Off }, Stream = 1 { LocalControl { Mode = SendReceive } } }, Signals { cg/rt, cg/dt }, Packages { al-1, cg-1, dd-1 } } } }"},
     {"audit-reply-error", ?MG "Reply = 170 { Context = - { AuditValue = A9999 { Error = 430 { \"Unknown TerminationID\" } } } }"},
     {"topology-oneway", ?MGC "Transaction = 171 { Context = 2000 { Topology { A4444, A4445, Oneway, A4445, A4444, Bothway }, Modify = A4444 } }"},
     {"priority-only", ?MGC "Transaction = 172 { Context = 2000 { Priority = 15, Add = A4444 } }"},
     {"sc-failover", ?MG "Transaction = 173 { Context = - { ServiceChange = ROOT { Services { Method = Failover, Reason = \"909 MGC Impending Failure\", MgcIdToTry = [124.124.124.223]:2944 } } } }"},
     {"sc-forced-disconnected", ?MG "Transaction = 174 { Context = - { ServiceChange = A4444 { Services { Method = Forced, Reason = \"905 Termination taken out of service\" } }, ServiceChange = A4445 { Services { Method = Disconnected, Reason = \"900 Service Restored\" } } } }"},
     {"add-full-sdp", ?MGC "Transaction = 176 { Context = $ { Add = $ { Media { Stream = 1 { LocalControl { Mode = ReceiveOnly }, Local { v=0\no=- 2890844526 2890842807 IN IP4 $\ns=-\nc=IN IP4 $\nt=0 0\nm=audio $ RTP/AVP 0 8 18\na=ptime:20\na=rtpmap:0 PCMU/8000\n }, Remote { v=0\nc=IN IP4 124.124.124.50\nm=audio 40000 RTP/AVP 0\n } } } } } }"},
     {"modify-many", ?MGC "Transaction = 177 { Context = 2000 { Modify = A4444 { Media { Stream = 1 { LocalControl { Mode = SendReceive, ReservedValue = Off } } }, Events = 2229 { al/on, al/fl }, DigitMap = dialplan0, EventBuffer { al/of } } } }"},
     {"signals-stream-params", ?MGC "Transaction = 178 { Context = - { Modify = A4444 { Signals { cg/rt { Stream = 1 }, al/ri { cad = 1, freq = 25 } } } } }"},
     {"events-keepactive-dm", ?MGC "Transaction = 180 { Context = - { Modify = A4444 { Events = 2230 { dd/ce { KeepActive, DigitMap = dialplan0 }, al/on { strict = exact } } } } }"},
     {"embedded-signal-list", ?MGC "Transaction = 181 { Context = - { Modify = A4444 { Events = 2231 { al/of { Embed { Signals { SignalList = 2 { cg/dt, cg/bt } } } } } } } }"},
     {"optional-wildcard-reply", ?MGC "Transaction = 182 { Context = - { O-Modify = A4444 { Events }, W-Subtract = A* } }"},
     {"mux-h223", ?MGC "Transaction = 183 { Context = - { Modify = A4444 { Mux = H223 { A5555 } } } }"},
     {"ack-single", ?MGC "TransactionResponseAck { 7 }"},
     {"reply-several-actions", ?MG "Reply = 184 { Context = 2000 { Add = A4444 }, Context = 2001 { Modify = A4445, Error = 411 { \"The transaction refers to an unknown ContextId\" } } }"},
     {"pending-then-reply", ?MG "Pending = 185 { } Reply = 186 { Context = - { Notify = A4444 } }"},
     {"mid-ipv4-noport", "MEGACO/1 [124.124.124.222]\nTransaction = 187 { Context = - { Modify = A4444 { Events } } }"},
     {"mid-domain-noport", "MEGACO/1 <mgc.example.net>\nTransaction = 188 { Context = - { Modify = A4444 { Media { TerminationState { Buffer = Off } } } } }"},
     {"dm-in-descriptor-timers-all", ?MGC "Transaction = 189 { Context = - { Modify = A4444 { DigitMap = dialplan3 { T:1, S:99, L:1, (E|F|[0-5]xx|L9x.) } } } }"},
     {"mid-device", "MEGACO/1 mgc_device_01\nTransaction = 165 { Context = - { Modify = A4444 { Events } } }"}
    ].
