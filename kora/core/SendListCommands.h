#pragma once
// How many customers the send list may hold, and putting one customer on it.
#include "kora/link/ListSend.h"
#include "platform/Result.h"

class TAdsTable;

// The customers a TDA instrument can take: half the first field of its R301 reply
// (its record capacity, one measurement kept free per customer), halves going to
// the even neighbour; 200 when the reply has no first field. A first field that is
// not a whole number is an error.
Result<int> ListCapacity(const QString &r301Reply);

enum class SendAddResult { Added, Duplicate, Full };

// Puts a customer on the list (Sendeliste.adt, open, browsing) unless its number is
// on it already or the list holds `capacity` customers.
SendAddResult AddToSendList(TAdsTable &list, const SendListEntry &customer, int capacity);
