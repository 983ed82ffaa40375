'use strict';
// Talks to one card of one server: builds command URLs, sends them and sorts
// every outcome into one of four kinds the page can show:
//   answer     the server answered a command (body text as sent)
//   refused    the server answered "Error" (or "Counter Busy")
//   forbidden  the server answered its 403 page (command word unknown to it)
//   no-answer  nothing came back: server down, network failure, or our origin
//              refused (the browser cannot tell these apart)
(function (lab) {
  const REFUSALS = new Set(['Error', 'Counter Busy']);
  const WORD = /^[A-Za-z]+$/;
  // The server does not percent-decode paths: arguments must travel as typed.
  const ARGUMENT = /^[0-9A-Za-z.+$-]*$/;

  // Accepts "host:port", "http://host:port" or "https://host:port/"; returns
  // the base URL without a trailing slash, or throws with a reason for the user.
  // Empty means the server this page came from (a reverse proxy that serves
  // the page and the commands under one origin).
  function parseServerAddress(text, pageOrigin = globalThis.location?.origin) {
    let value = String(text || '').trim();
    if (!value && /^https?:\/\//.test(pageOrigin || ''))
      return pageOrigin;
    if (!value)
      throw new Error('Enter the server address, for example http://127.0.0.1:8080.');
    if (!/^[a-z][a-z0-9+.-]*:\/\//i.test(value))
      value = 'http://' + value;
    let url;
    try {
      url = new URL(value);
    } catch (_) {
      throw new Error('"' + text + '" is not a server address.');
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:')
      throw new Error('The server address must start with http:// or https://.');
    if (url.username || url.password || url.search || url.hash || (url.pathname && url.pathname !== '/'))
      throw new Error('Give only the scheme, host and port, for example http://127.0.0.1:8080.');
    return url.origin;
  }

  function commandPath(card, word, args) {
    if (!WORD.test(word))
      throw new Error('A command word is letters only.');
    for (const arg of args)
      if (!ARGUMENT.test(arg))
        throw new Error('Arguments are numbers: "' + arg + '" cannot be sent.');
    return '/DORIX-COMMAND/CARD' + card + '/' + word + '(' + args.join(',') + ')';
  }

  function createApiClient(options) {
    const baseUrl = options.baseUrl;
    const card = options.card;
    const timeoutMs = options.timeoutMs || 4000;
    const isKnownWord = options.isKnownWord || (() => false);

    // One request with a deadline over the answer as a whole: a request the
    // server abandons keeps its connection open, and the page must not wait
    // for it forever. Resolves to { status, text }; rejects as fetch does.
    async function fetchText(url) {
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), timeoutMs);
      try {
        const response = await fetch(url, { cache: 'no-store', signal: controller.signal });
        return { status: response.status, text: await response.text() };
      } finally {
        clearTimeout(timer);
      }
    }

    // A cross-origin fetch rejects both when nothing came back and when the
    // answer lacked our origin's permission, which is how the server's 403
    // page arrives. The server sends that page only for a word it does not
    // know, so a word this page knows that fails got no answer, whatever a
    // later request does (one reset connection is no 403). For any other
    // word a harmless read right after tells them apart: if the server
    // answers it, the server is there and takes our origin, so the word got
    // the 403 page. (An opaque no-cors request cannot serve: it carries no
    // Origin, which a server that allows one origin refuses.)
    async function serverAnswers(failedWord) {
      const probe = failedWord === 'readalldigital' ? 'readallanalog' : 'readalldigital';
      try {
        await fetchText(baseUrl + commandPath(card, probe, []));
        return true;
      } catch (_) {
        return false;
      }
    }

    async function send(word, args) {
      const list = (args || []).map(String);
      const path = commandPath(card, word, list);
      const outcome = (kind, more) => ({ kind, ...more, command: word + '(' + list.join(',') + ')', word, args: list });
      let answer;
      try {
        answer = await fetchText(baseUrl + path);
      } catch (error) {
        if (error && error.name === 'AbortError')
          return outcome('no-answer', { reason: 'timeout' });
        if (!isKnownWord(word) && await serverAnswers(word))
          return outcome('forbidden', { text: '403 Forbidden' });
        return outcome('no-answer', { reason: 'unreachable' });
      }
      if (answer.status === 403)
        return outcome('forbidden', { text: '403 Forbidden' });
      if (answer.status !== 200)
        return outcome('refused', { text: 'HTTP ' + answer.status });
      if (REFUSALS.has(answer.text))
        return outcome('refused', { text: answer.text });
      return outcome('answer', { text: answer.text });
    }

    return { send, timeoutMs };
  }

  lab.parseServerAddress = parseServerAddress;
  lab.createApiClient = createApiClient;
})(window.DorixLab = window.DorixLab || {});
