// Follows a started process to its end: `exited()` is how it ended (null while
// it runs); `end()` asks it to stop, kills it after 5 s, and resolves to how it
// ended.
export function watchExit(child) {
  let exited = null;
  const exit = new Promise((resolve) => child.once('exit', (code, signal) => {
    exited = { code, signal };
    resolve(exited);
  }));
  return {
    exited: () => exited,
    async end() {
      if (!exited) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exit;
        clearTimeout(timer);
      }
      return exited;
    },
  };
}
