// A describe block's program on a simulated board and the lab page connected
// to it, started before its tests and ended after them.
import { after, before } from 'node:test';
import { startProgram } from './dorix-program.mjs';
import { connect, openLabPage, waitForState } from './lab-page.mjs';

// shared: from useBrowserAndWebServer(). Returns { program, page, problems },
// filled in once the block's tests begin; a test may replace program (a
// restart), which is then the one stopped.
export function useConnectedLabPage(shared, { viewport } = {}) {
  const session = { program: null, page: null, problems: null };
  before(async () => {
    session.program = await startProgram({ origin: shared.web.origin });
    ({ page: session.page, problems: session.problems } =
        await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
    if (viewport)
      await session.page.setViewportSize(viewport);
    await connect(session.page, session.program.url);
    await waitForState(session.page, 'ok');
  });
  after(async () => {
    await session.page?.close();
    await session.program?.stop();
  });
  return session;
}
