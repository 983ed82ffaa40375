// Retries an assertion until it passes or the deadline is reached; the last
// failure is what the test reports.
export async function eventually(check, { timeout = 10_000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > deadline)
        throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
