'use strict';
// What the chart knows of the card's inputs over the last minute: each state
// at the time it was read, where a value is known to have held, and where
// nothing is known (a gap). Times are seconds since 1970 on this browser's
// clock.
//
// States from a server that stamps them (TIME and PREVIOUS_TIME of the event
// stream) are placed at their read time, so late or bunched arrivals do not
// bend the curve; the stream sends only changes, so the previous values held
// until the read before this one, and reads further apart than a few sample
// periods mean the server did not read the card in between: a gap, not a
// flat line. Other states (polled, or a stream without times) are placed at
// their arrival.
(function (lab) {
  const KEEP_S = 65;
  const GAP_PERIODS = 3;
  const FALLBACK_PERIOD_S = 0.05;
  const RECENT = 64;

  function median(list) {
    const sorted = list.slice().sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  }

  function createSampleRecord() {
    // { t, values: [a1, a2, digital], timed, stamp } or { t, gap: true }:
    // stamp is the read time of a state as read (the server's, else its
    // arrival), none where the values are known to have held.
    let entries = [];
    // Arrival minus read time of recent stamped states: the smallest is the
    // server's clock offset plus the quickest way here.
    let offsets = [];
    // Server time between two reads, recent stamped states.
    let intervals = [];

    function last() {
      return entries[entries.length - 1];
    }

    function push(entry) {
      const before = last();
      // Never back in time: a later, smaller clock offset may place a state
      // a little before the one it follows.
      if (before && entry.t < before.t)
        entry.t = before.t;
      entries.push(entry);
    }

    function remember(list, value) {
      list.push(value);
      if (list.length > RECENT)
        list.shift();
    }

    // The sampling period the server states, in s; null while not stated.
    let statedPeriod = null;

    // A period learned from the gaps between reads is a guess: a burst after
    // a freeze would teach one far too short, and every normal gap would
    // then count as an outage. The server's own word wins.
    function period() {
      if (statedPeriod !== null)
        return statedPeriod;
      return intervals.length ? median(intervals) : FALLBACK_PERIOD_S;
    }

    // values: [a1, a2, digital]; readS, previousReadS (null: none): server
    // times; arrivalS: this browser's time now; droppedAfterS (null: none):
    // the server dropped states before this one, the last values held until
    // then and nothing is known after.
    function addTimed(values, readS, previousReadS, arrivalS, droppedAfterS = null) {
      const before = last();
      const continues = Boolean(before && !before.gap && before.timed);
      // A stream's first state may have been read long ago (a quiet card
      // watched by others): its offset is too large, and the smallest wins.
      remember(offsets, arrivalS - readS);
      const offset = Math.min(...offsets);
      const at = readS + offset;
      if (continues && droppedAfterS !== null) {
        const heldUntil = droppedAfterS + offset;
        if (heldUntil > before.t)
          push({ t: heldUntil, values: before.values, timed: true });
        push({ t: heldUntil + 1e-3, gap: true });
      } else if (continues && previousReadS !== null) {
        const interval = readS - previousReadS;
        const heldUntil = previousReadS + offset;
        if (heldUntil > before.t)
          push({ t: heldUntil, values: before.values, timed: true });
        if (interval > GAP_PERIODS * period())
          push({ t: heldUntil + 1e-3, gap: true });
        else
          remember(intervals, interval);
      }
      push({ t: at, values, timed: true, stamp: readS });
    }

    // A state without a read time, placed at its arrival. held: the values
    // before held until shortly before (a stream sends changes only).
    function addUntimed(values, arrivalS, held) {
      const before = last();
      if (held && before && !before.gap && arrivalS - FALLBACK_PERIOD_S > before.t)
        push({ t: arrivalS - FALLBACK_PERIOD_S, values: before.values, timed: false });
      push({ t: arrivalS, values, timed: false, stamp: arrivalS });
    }

    return {
      addTimed,
      addUntimed,
      // Nothing is known from atS on until the next state.
      gap(atS) {
        const before = last();
        if (before && !before.gap)
          entries.push({ t: Math.max(atS, before.t), gap: true });
      },
      // Drops what is older than the chart can show.
      forget(nowS) {
        const oldest = nowS - KEEP_S;
        let drop = 0;
        while (drop < entries.length && entries[drop].t < oldest)
          drop += 1;
        if (drop)
          entries = entries.slice(drop);
      },
      clear() {
        entries = [];
        offsets = [];
        intervals = [];
      },
      // The chart's data from fromS on: [x, a1, a2] and [x, i1..i5], null
      // where nothing is known. holdUntilS: the last values hold until then
      // (a live stream), or null.
      series(fromS, holdUntilS) {
        const analog = [[], [], []];
        const digital = [[], [], [], [], [], []];
        let start = entries.findIndex((entry) => entry.t >= fromS);
        if (start < 0)
          start = entries.length;
        // The one before the window, so lines enter it from the left edge.
        start = Math.max(0, start - 1);
        const shown = entries.slice(start);
        const end = last();
        if (holdUntilS !== null && end && !end.gap && holdUntilS > end.t)
          shown.push({ t: holdUntilS, values: end.values });
        for (const entry of shown) {
          analog[0].push(entry.t);
          digital[0].push(entry.t);
          for (let channel = 0; channel < 2; channel += 1)
            analog[channel + 1].push(entry.gap ? null : entry.values[channel]);
          for (let bit = 0; bit < 5; bit += 1)
            digital[bit + 1].push(entry.gap ? null : (entry.values[2] >> bit) & 1);
        }
        return { analog, digital };
      },
      // The states as read, oldest first: [{ time (s since 1970), values }].
      // By time, not arrival: a poll answered while the stream opened may
      // arrive after the stream's first state that was read before it.
      reads() {
        return entries.filter((entry) => entry.stamp !== undefined)
            .map((entry) => ({ time: entry.stamp, values: entry.values }))
            .sort((a, b) => a.time - b.time);
      },
      period,
      setStatedPeriod(seconds) {
        statedPeriod = seconds > 0 ? seconds : null;
      },
      size: () => entries.length,
    };
  }

  lab.createSampleRecord = createSampleRecord;
})(window.DorixLab = window.DorixLab || {});
