// What is on the screen, pixel by pixel: a screenshot taken by the browser
// and decoded in the page, so the test sees the composed result (styles,
// overlaps, canvas drawing), not only what the page's code meant to show.

// Runs in the page: decodes the PNG and measures it as `what` says.
async function measure({ base64, what, colour, tolerance }) {
  const image = new Image();
  image.src = 'data:image/png;base64,' + base64;
  await image.decode();
  const { width, height } = image;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const { data } = context.getImageData(0, 0, width, height);
  if (what === 'average') {
    const sum = [0, 0, 0];
    let count = 0;
    for (let y = Math.floor(height / 3); y < Math.ceil(height * 2 / 3); y += 1)
      for (let x = Math.floor(width / 3); x < Math.ceil(width * 2 / 3); x += 1) {
        const i = (y * width + x) * 4;
        sum[0] += data[i];
        sum[1] += data[i + 1];
        sum[2] += data[i + 2];
        count += 1;
      }
    return sum.map((v) => Math.round(v / count));
  }
  const near = (i) => Math.abs(data[i] - colour[0]) <= tolerance && Math.abs(data[i + 1] - colour[1]) <= tolerance &&
      Math.abs(data[i + 2] - colour[2]) <= tolerance;
  if (what === 'count') {
    let count = 0;
    for (let i = 0; i < data.length; i += 4)
      count += near(i) ? 1 : 0;
    return count;
  }
  const columns = [];
  for (let x = 0; x < width; x += 1) {
    let top = -1;
    let bottom = -1;
    for (let y = 0; y < height; y += 1)
      if (near((y * width + x) * 4)) {
        if (top < 0)
          top = y;
        bottom = y;
      }
    columns.push(top < 0 ? null : { low: 255 * (1 - bottom / (height - 1)), high: 255 * (1 - top / (height - 1)) });
  }
  return columns;
}

// The average colour [r, g, b] of the middle third of an element as drawn.
export async function averageColour(page, locator) {
  const png = await locator.screenshot({ animations: 'disabled' });
  return page.evaluate(measure, { base64: png.toString('base64'), what: 'average' });
}

// How many pixels of an element as drawn are within tolerance of colour [r, g, b].
export async function colourCount(page, locator, colour, tolerance = 10) {
  const png = await locator.screenshot({ animations: 'disabled' });
  return page.evaluate(measure, { base64: png.toString('base64'), what: 'count', colour, tolerance });
}

export function colourDistance(a, b) {
  return Math.max(...a.map((v, i) => Math.abs(v - b[i])));
}

// The plotted values (0..255 on the chart's left scale) of one curve in each
// pixel column of the analog chart's plot area, as { low, high }, or null
// where that colour is not drawn. colour: [r, g, b] of the curve.
export async function chartTrace(page, colour, tolerance = 40) {
  const png = await page.locator('#analog-chart .u-over').screenshot({ animations: 'disabled' });
  return page.evaluate(measure, { base64: png.toString('base64'), what: 'trace', colour, tolerance });
}
