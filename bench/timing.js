// Per image: how long to run it on the virtual board and how to measure its worst timing error
// from what it did. Each entry: { seconds, setup?(board), measure(board) -> text }.
const MS = 1e6;

function drivenEdges(board, pin) {
  const edges = board.trace.edges[pin];
  const first = edges.findIndex((e) => e.level !== 'z');
  return first < 0 ? [] : edges.slice(first + 1);
}

export const timingChecks = {
  lamp_blink: {
    seconds: 10.5,
    measure(board) {
      const edges = drivenEdges(board, 17);
      let worst = 0;
      for (let i = 1; i < edges.length; i++) worst = Math.max(worst, Math.abs(edges[i].ns - edges[i - 1].ns - 500 * MS));
      return `${(worst / 1000).toFixed(3)} us of 500 ms phase`;
    },
  },
};
