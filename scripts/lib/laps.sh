# Sourced by the scripts that say where their time went:
#   vk_phase TEXT   says what starts now ("::: $vk_lap_prefix: TEXT", on the descriptor
#                   $vk_lap_fd, 1 unless set) and begins a lap there
#   vk_lap NAME     ends the lap begun at the previous one (the first at sourcing), named NAME
#   vk_laps         prints every lap with its seconds, on the same descriptor
vk_lap_list=()
vk_lap_start=$SECONDS
vk_phase() {
  echo "::: ${vk_lap_prefix:-laps}: $1" >&"${vk_lap_fd:-1}"
  vk_lap_start=$SECONDS
}
vk_lap() {
  vk_lap_list+=("$(printf '%-34s %4d s' "$1" $((SECONDS - vk_lap_start)))")
  vk_lap_start=$SECONDS
}
vk_laps() { printf '%s\n' "${vk_lap_list[@]}" >&"${vk_lap_fd:-1}"; }
