#!/usr/bin/env escript
%%! -noshell +S 1:1 +SDcpu 1:1 +sbwt none +sbwtdcpu none +sbwtdio none
-mode(compile).
%% The peer's side of the codec comparison: Erlang/OTP's megaco application,
%% used only through its public encode/decode calls, timed over the same
%% corpus messages as our benchmarks (msg11 left out on both sides).
%%
%%   peer_codec_bench.escript CORPUS [SECONDS]
%%       For each form (pretty read and written by the long-form codec,
%%       compact by the compact one) decodes every message, then encodes the
%%       decoded messages, in rounds until SECONDS (default 2) of processor
%%       time have passed, results discarded. Prints one line per figure:
%%       "decode long US", "decode compact US", "encode long US",
%%       "encode compact US", in microseconds of processor time per message.

main([Corpus]) -> main([Corpus, "2"]);
main([Corpus, Seconds]) ->
    Budget = round(list_to_float(Seconds ++ ".0") * 1000),
    lists:foreach(fun({Form, Dir, Codec}) -> bench(Form, messages(filename:join(Corpus, Dir)), Codec, Budget) end,
                  [{"long", "pretty", megaco_pretty_text_encoder},
                   {"compact", "compact", megaco_compact_text_encoder}]),
    halt(0);
main(_) ->
    io:format(standard_error, "usage: peer_codec_bench.escript CORPUS [SECONDS]~n", []),
    halt(2).

messages(Dir) ->
    {ok, Names} = file:list_dir(Dir),
    [begin {ok, Bin} = file:read_file(filename:join(Dir, N)), Bin end
     || N <- lists:sort(Names), lists:prefix("msg", N), not lists:prefix("msg11", N)].

bench(Form, Texts, Codec, Budget) ->
    Decoded = [begin {ok, M} = Codec:decode_message([], dynamic, T), M end || T <- Texts],
    report("decode", Form, length(Texts), rounds(fun() -> [Codec:decode_message([], dynamic, T) || T <- Texts] end, Budget)),
    report("encode", Form, length(Texts), rounds(fun() -> [Codec:encode_message([], 1, M) || M <- Decoded] end, Budget)).

%% Runs F until Budget milliseconds of processor time have gone; returns
%% {Rounds, Milliseconds}.
rounds(F, Budget) ->
    F(),
    {Start, _} = statistics(runtime),
    rounds(F, Budget, Start, 0).

rounds(F, Budget, Start, N) ->
    F(),
    {Now, _} = statistics(runtime),
    case Now - Start of
        Spent when Spent >= Budget -> {N + 1, Spent};
        _ -> rounds(F, Budget, Start, N + 1)
    end.

report(What, Form, Count, {Rounds, Ms}) ->
    io:format("~s ~s ~.3f~n", [What, Form, Ms * 1000 / (Rounds * Count)]).
