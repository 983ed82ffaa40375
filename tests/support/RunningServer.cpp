#include "support/RunningServer.h"

#include "server/ServerLifecycle.h"
#include "support/LoopbackClient.h"
#include "support/Waits.h"

RunningServer::RunningServer(const QList<int> &cards, const QString &listen) : test(cards)
{
    test.open(cards);
    program().server().setListenAddresses(listen);
    program().log().clear();
    // A free port may be taken before listening begins: try again.
    for (int attempt = 0; attempt < 3 && !listening(); ++attempt) {
        if (attempt > 0)
            program().log().clear();
        port = freeLoopbackPort();
        program().server().portEdit.setText(QString::number(port));
        program().lifecycle().WEBServerBTClick();
        // A host name among the addresses is looked up first.
        waitUntil([&] { return !program().lifecycle().isStarting(); });
    }
}
