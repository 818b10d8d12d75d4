#pragma once
// The user record's members, in the record's order: the one list from which the app state's
// fields, the record `PlayerData`, its member table (reader, writer, JSON form, the copy to and
// from the app state) and the driver's state names are all made. The names and their order are
// the record file's format, which a .NET runtime reads: never rename, reorder or drop one.
//
// QUILLO_RECORD_FIELDS(TEXT, INT, BOOL) calls TEXT(name, initial), INT(name, initial) or
// BOOL(name, initial) for members 1 to 50; `initial` is the app state's value at process start
// (a new record starts every member at its zero value, texts absent). Member 51, `mv_clicks`,
// is an array the app state shares by reference, so each struct declares it by hand.

#define QUILLO_MV_TEMPO_FIELDS(INT)                                                                         \
  INT(mv_tempoA, 0) INT(mv_tempoB, 0) INT(mv_tempoC, 0) INT(mv_tempoD, 0) INT(mv_tempoE, 0)                 \
  INT(mv_tempoF, 0) INT(mv_tempoG, 0) INT(mv_tempoH, 0) INT(mv_tempoI, 0) INT(mv_tempoJ, 0)                 \
  INT(mv_tempoK, 0) INT(mv_tempoL, 0) INT(mv_tempoM, 0) INT(mv_tempoN, 0) INT(mv_tempoO, 0)                 \
  INT(mv_tempoP, 0) INT(mv_tempoQ, 0) INT(mv_tempoR, 0) INT(mv_tempoS, 0) INT(mv_tempoT, 0)                 \
  INT(mv_tempoU, 0) INT(mv_tempoV, 0) INT(mv_tempoW, 0) INT(mv_tempoX, 0) INT(mv_tempoY, 0)                 \
  INT(mv_tempoZ, 0) INT(mv_tempoAA, 0) INT(mv_tempoAB, 0)

#define QUILLO_RECORD_FIELDS(TEXT, INT, BOOL)                                                               \
  TEXT(matricula, std::string()) TEXT(email, std::nullopt) INT(localidade, 0)                               \
  BOOL(ww_selo1, false) BOOL(ww_selo2, false) BOOL(ww_selo3, false) BOOL(ww_selo4, false)                   \
  TEXT(my_photo, std::string()) INT(ultima_rotacao, 0) TEXT(PlayerCards_Array, std::string())               \
  INT(ww_feitas, 0) INT(ww_total, 4) INT(ww_tempoA, 0) INT(ww_tempoB, 0) INT(ww_tempoC, 0)                  \
  INT(ww_tempoD, 0)                                                                                         \
  INT(ar_feitas, 0) INT(ar_total, 2) INT(ar_tempoA, 0) INT(ar_tempoB, 0)                                    \
  INT(mv_feitas, 0) INT(mv_total, 28)                                                                       \
  QUILLO_MV_TEMPO_FIELDS(INT)
