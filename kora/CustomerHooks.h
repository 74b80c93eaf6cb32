#pragma once
// Puts the customer window, the filing of received measurements and the send
// windows into the program: their entries in KoraHooks() and the making of the
// send windows as children of the main window.
class TAdsConnection;
class TFormMain;
class TKoraLink;

void InstallCustomerHooks(TFormMain &main, TAdsConnection &connection, TKoraLink &link);
