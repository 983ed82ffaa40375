// Checks of the lab page as a whole, as the browser lays it out: contrast
// of text and controls (WCAG AA), names of controls, touch target sizes.
// Each returns a list of problems, empty when there is none.

// Runs in the page. Text needs 4.5:1 (3:1 when large), the edge of a
// control 3:1 against what is around it, the knob of a switch 3:1 against
// its track. Disabled controls are left out, as the guidelines do.
function contrastAudit() {
  const parse = (text) => {
    const parts = text.match(/[\d.]+/g).map(Number);
    return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
    a: 1,
  });
  const luminance = (c) => {
    const [r, g, b] = [c.r, c.g, c.b].map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (high + 0.05) / (low + 0.05);
  };
  // The colour behind an element: its own and its ancestors' backgrounds.
  const backgroundOf = (element) => {
    const layers = [];
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
      const colour = parse(getComputedStyle(node).backgroundColor);
      if (colour.a > 0)
        layers.push(colour);
      if (colour.a === 1)
        break;
    }
    return layers.reverse().reduce((below, top) => over(top, below), { r: 255, g: 255, b: 255, a: 1 });
  };
  const opacityOf = (element) => {
    let opacity = 1;
    for (let node = element; node && node.nodeType === 1; node = node.parentElement)
      opacity *= Number(getComputedStyle(node).opacity);
    return opacity;
  };
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    return element.checkVisibility({ visibilityProperty: true }) && box.width > 1 && box.height > 1;
  };
  const name = (element) => element.id ? '#' + element.id
    : element.tagName.toLowerCase() + (element.className ? '.' + String(element.className).split(' ')[0] : '') +
      ' "' + element.textContent.trim().slice(0, 30) + '"';
  const problems = [];
  const check = (what, element, value, least) => {
    if (value + 1e-9 < least)
      problems.push(`${what} of ${name(element)}: ${value.toFixed(2)}:1, needs ${least}:1`);
  };

  for (const element of document.body.querySelectorAll('*')) {
    if (!shown(element) || element.closest(':disabled'))
      continue;
    const style = getComputedStyle(element);
    const ownText = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim());
    const isField = element.matches('input[type="text"], input[type="number"], select');
    if (ownText || isField) {
      const behind = backgroundOf(element);
      const colour = parse(style.color);
      const text = over({ ...colour, a: colour.a * opacityOf(element) }, behind);
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      check('text contrast', element, ratio(text, behind), large ? 3 : 4.5);
      if (element.placeholder) {
        const hint = over(parse(getComputedStyle(element, '::placeholder').color), behind);
        check('placeholder contrast', element, ratio(hint, behind), 4.5);
      }
    }
    if (isField || element.matches('button')) {
      const outside = backgroundOf(element.parentElement);
      const edge = parse(style.borderTopColor);
      const fill = backgroundOf(element);
      const best = Math.max(ratio(over(edge, outside), outside), ratio(fill, outside));
      check('edge contrast', element, best, 3);
    }
    if (element.matches('[role="switch"]')) {
      const outside = backgroundOf(element.parentElement);
      for (const on of [false, true]) {
        // Both looks of the switch, without a click: nothing is sent.
        const was = element.checked;
        const transition = element.style.transition;
        element.style.transition = 'none';
        element.checked = on;
        const track = over(parse(getComputedStyle(element).backgroundColor), outside);
        const knob = over(parse(getComputedStyle(element, '::after').backgroundColor), track);
        element.checked = was;
        element.style.transition = transition;
        check(`track contrast (${on ? 'on' : 'off'})`, element, ratio(track, outside), 3);
        check(`knob contrast (${on ? 'on' : 'off'})`, element, ratio(knob, track), 3);
      }
    }
  }
  return problems;
}

export function contrastProblems(page) {
  return page.evaluate(contrastAudit);
}

// Runs in the page: every control that can be touched, as { what, width,
// height }. A checkbox counts with its label, which toggles it too. The
// chart's own legend is the chart library's and left out.
function touchTargets() {
  const targets = [];
  for (const control of document.querySelectorAll('button, input, select, [role="button"]')) {
    if (control.type === 'hidden' || !control.checkVisibility({ visibilityProperty: true }))
      continue;
    const isPlainCheckbox = control.type === 'checkbox' && control.getAttribute('role') !== 'switch';
    const target = isPlainCheckbox && control.closest('label') ? control.closest('label') : control;
    const box = target.getBoundingClientRect();
    targets.push({ what: control.id || control.textContent.trim() || control.type, width: box.width, height: box.height });
  }
  return targets;
}

export async function smallTouchTargets(page, least = 44) {
  const targets = await page.evaluate(touchTargets);
  return targets.filter((t) => t.width < least || t.height < least)
    .map((t) => `${t.what}: ${t.width.toFixed(0)}x${t.height.toFixed(0)} px`);
}

// Controls that share their role and accessible name, or have none, read
// from the page's accessibility tree.
export async function ambiguousControls(page) {
  const tree = await page.locator('body').ariaSnapshot();
  const roles = 'button|textbox|spinbutton|combobox|slider|switch|checkbox|radio';
  const seen = new Map();
  const problems = [];
  for (const line of tree.split('\n')) {
    const match = line.match(new RegExp(`^\\s*- (${roles})(?: "((?:[^"\\\\]|\\\\.)*)")?`));
    if (!match)
      continue;
    const [, role, name] = match;
    if (!name) {
      problems.push(`a ${role} without a name: ${line.trim()}`);
      continue;
    }
    const key = `${role} "${name}"`;
    seen.set(key, (seen.get(key) || 0) + 1);
  }
  for (const [key, count] of seen)
    if (count > 1)
      problems.push(`${count} controls are ${key}`);
  return { problems, controls: seen.size };
}
