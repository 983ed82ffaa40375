// Retries an assertion until it passes or the deadline is reached; the last
// failure is what the test reports. The deadline is one a heavily loaded
// machine meets: it costs nothing when the check passes.
export async function eventually(check, { timeout = 20_000, interval = 50 } = {}) {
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
